// Loading a scan picture ("Načti scan...") and saving a record ("Uložit"):
// the insert or update of the record and its two picture files.
//
// Order of a save, so that a failure at any step leaves the catalogue as it
// was and a stored record never lacks its pictures:
//   1. the scan name is checked: a name that cannot name a file, and a name
//      another stored record has with other data (catalogue/scanowners.h),
//      are refused before anything is written;
//   2. the picture files are prepared (insert: written where missing;
//      update: copied to the new name where missing);
//   3. the row is inserted or updated;
//   4. the file plan is committed (update: the old files go unless another
//      record still has the old name). If step 3 fails, the plan rolls back
//      and removes exactly the files step 2 created.

#include "editor/formnovyzaznam.h"

#include "catalogue/database.h"
#include "catalogue/errors.h"
#include "catalogue/recordsave.h"
#include "catalogue/scanowners.h"
#include "catalogue/scanstore.h"
#include "widgets/dialogs.h"

#include <QFileInfo>
#include <QLabel>
#include <QPixmap>

namespace {

using RecordSave::Assignment;
using RecordSave::recordAssignments;
using RecordSave::storeRowWithPictures;

void updateRecord(Database &db, const TZaznam &z, bool datvyrSet, bool datspoSet)
{
    QStringList sets;
    QVariantList binds;
    for (const Assignment &a : recordAssignments(z, datvyrSet, datspoSet, true)) {
        sets << QLatin1String(a.column) + QStringLiteral("=?");
        binds << a.value;
    }
    binds << qint64(z.id);
    db.exec(QStringLiteral("UPDATE zaznamy SET %1 WHERE id=?").arg(sets.join(QLatin1Char(','))), binds);
}


} // namespace

void TFormNovyZaznam::OpenFileBtnClick()
{
    if (isUpdate())
        return;     // the stored pictures stay; an update stores no other picture
    try {
        Image1->setScaledContents(true);
        QString path = dialogs().openPicture(this);
        if (path.isEmpty())
            path = CELEFILENAME;    // cancelled: the earlier choice stays
        if (path.isEmpty())
            throw AppError(QStringLiteral("Žádný soubor nebyl vybrán."));
        // Decoded at the size of the box: fast also for large scans.
        const QImage picture = ScanStore::loadPicture(path, Image1->size());
        CELEFILENAME = path;
        Image1->setPixmap(QPixmap::fromImage(picture));
        FILENAME = QFileInfo(path).fileName();
        Image1->show();
        NACTENYOBRAZEK = true;
    } catch (const std::exception &) {
        dialogs().message(this, QStringLiteral("Nevybral jsi žádný soubor!"));
    }
}

bool TFormNovyZaznam::PostBtnClick()
{
    if (!GenerateBtnClick()) {
        dialogs().message(this, QStringLiteral("Nezadal jsi některý z povinných údajů, úpravy NEBUDOU uloženy!"));
        return false;
    }
    if (EDITMODE)
        LeaveEditMode();

    // A name that cannot name a file is refused before anything is written,
    // with the field to change.
    const QStringList fields = scanFields(scanControls());
    const ScanStore::NameCheck check = ScanStore::checkFields(fields);
    if (!check.ok()) {
        dialogs().message(this, check.message);
        return false;
    }

    try {
        Database &db = Database::main();
        const bool insert = !isUpdate();
        // Another can's pictures are never taken over: a name that a stored
        // record with other data already has is refused. (An update that
        // keeps its name takes nothing new.)
        if (insert || FILENAME != OLDFILENAME) {
            if (const std::optional<NameClash> clash = findNameClash(db, fields, insert ? -1 : LZAZNAM.id, lists())) {
                dialogs().message(this, clash->message());
                return false;
            }
        }
        if (insert) {
            RecordSave::insertRecordWithPictures(db, LZAZNAM, DATVYRCHANGE, DATSPOCHANGE, CELEFILENAME, FILENAME);
            ULOZENEFILENAME = FILENAME;
            ACstornoExecute();   // the reload ends the work of every open "➕" box
            Refresh();
            dialogs().message(this, QStringLiteral("✔ ZÁZNAM BYL ÚSPĚŠNĚ KATALOGIZOVÁN A VLOŽEN DO DATABÁZE ✔"));
        } else {
            // Whether another record keeps the pictures under the old name
            // decides between moving and copying them. The record as stored
            // before this update gives the old name's can kind.
            bool oldStillUsed = false;
            if (OLDFILENAME != FILENAME) {
                const std::optional<TZaznam> stored = readStoredRecord(db, LZAZNAM.id);
                // Without its row nobody can be told apart: keep the old files.
                oldStillUsed = !stored || scanNameUsedByOther(db, *stored, LZAZNAM.id, lists());
            }
            ScanStore::SavePlan plan = ScanStore::prepareUpdate(OLDFILENAME, FILENAME, oldStillUsed);
            storeRowWithPictures(plan, [&] { updateRecord(db, LZAZNAM, DATVYRCHANGE, DATSPOCHANGE); });
            ULOZENEFILENAME = FILENAME;
            OLDFILENAME = FILENAME;
            ACstornoExecute();
            Refresh();
            dialogs().message(this, QStringLiteral("✔ ZÁZNAM BYL ÚSPĚŠNĚ UPRAVEN ✔"));
        }
        return true;
    } catch (const DatabaseError &) {
        dialogs().message(this, QStringLiteral("Nepodařilo se spojit s databází"));
    } catch (const std::exception &) {
        dialogs().message(this, QStringLiteral("Nepodařilo se uložit soubor!"));
    }
    return false;
}
