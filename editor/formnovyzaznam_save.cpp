// Loading a scan picture ("Načti scan...") and saving a record ("Uložit"):
// the insert or update of the record and its two picture files.
//
// Order of a save, so that a failure at any step leaves the catalogue as it
// was and a stored record never lacks its pictures:
//   1. the scan name is checked: a name that cannot name a file, and a name
//      another stored record has with other data (catalogue/scanowners.h),
//      are refused before anything is written;
//   2. the picture files are prepared (insert: written where missing;
//      update: files under the new name that no stored record has are set
//      aside into "scan/nepouzite", then the old files are copied to the
//      new name where missing);
//   3. the row is inserted or updated;
//   4. the file plan is committed (update: the old files go unless another
//      record still has the old name). If step 3 fails, the plan rolls back
//      and removes exactly the files step 2 created.

#include "editor/formnovyzaznam.h"
#include "widgets/actions.h"

#include "connection/database.h"
#include "connection/errors.h"
#include "connection/reservation.h"
#include "pictures/recordsave.h"
#include "pictures/scanlock.h"
#include "pictures/scanowners.h"
#include "pictures/scanstore.h"
#include "pictures/unusedfiles.h"
#include "widgets/dialogs.h"

#include <QFileInfo>
#include <QLabel>
#include <QPixmap>

namespace {

using RecordSave::storeRowWithPictures;

using RecordSave::ChangedMeanwhile;
using RecordSave::updateRecord;

}   // namespace

void TFormNovyZaznam::OpenFileBtnClick()
{
    if (isUpdate())
        return;   // the stored pictures stay; an update stores no other picture
    runAction(this, "editor", Messages::noFileChosen(), [&] {
        Image1->setScaledContents(true);
        QString path = dialogs().openPicture(this);
        if (path.isEmpty())
            path = CELEFILENAME;   // cancelled: the earlier choice stays
        if (path.isEmpty())
            throw AppError(QStringLiteral("Žádný soubor nebyl vybrán."));
        // Decoded at the size of the box: fast also for large scans.
        const QImage picture = ScanStore::loadPicture(path, Image1->size());
        CELEFILENAME = path;
        Image1->setPixmap(QPixmap::fromImage(picture));
        FILENAME = QFileInfo(path).fileName();
        Image1->show();
        NACTENYOBRAZEK = true;
    });
}

bool TFormNovyZaznam::PostBtnClick()
{
    if (!GenerateBtnClick()) {
        dialogs().message(this, QStringLiteral("Nezadal jsi některý z povinných údajů, úpravy NEBUDOU uloženy!"));
        return false;
    }
    // "Uložit" again on the new can just saved, with nothing changed, adds
    // another piece of it only when the collector says so (the piece then
    // shares the first one's pictures): never a silent twin.
    if (!isUpdate() && !ULOZENEFILENAME.isEmpty() && FILENAME == ULOZENEFILENAME
        && !dialogs().confirm(this, QStringLiteral("Další kus plechovky"),
                              QStringLiteral("Tato plechovka už je v katalogu uložená.\n\n"
                                             "Přidat do sbírky další kus stejné plechovky?")))
        return false;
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

    bool saved = false;
    runAction(this, "editor", Messages::saveFile(), [&] {
        try {
            Database &db = Database::main();
            const bool insert = !isUpdate();
            // Another can's pictures are never taken over: a name that a stored
            // record with other data already has is refused. (An update that
            // keeps its name takes nothing new.)
            QList<TZaznam> owners;
            if (insert || FILENAME != OLDFILENAME) {
                owners = recordsNamed(db, FILENAME, insert ? -1 : LZAZNAM.id, lists());
                if (const std::optional<NameClash> clash = nameClashAmong(owners, fields, lists())) {
                    dialogs().message(this, clash->message());
                    return;
                }
            }
            if (insert) {
                // The same can again after a save whose outcome stayed unknown:
                // stored then, it is not stored twice.
                bool storedBefore = false;
                if (m_unsureId != 0 && FILENAME == m_unsureName) {
                    TZaznam sent = m_unsureRecord;
                    sent.id = static_cast<int32_t>(m_unsureId);
                    storedBefore = RecordSave::isStoredAs(db, sent);
                    if (storedBefore) {
                        savedIds << m_unsureId;
                        emit recordSaved(m_unsureId);
                    }
                }
                m_unsureId = 0;
                if (!storedBefore) {
                    try {
                        const qint64 id = RecordSave::insertRecordWithPictures(db, LZAZNAM, DATVYRCHANGE, DATSPOCHANGE,
                                                                               CELEFILENAME, FILENAME, lists());
                        savedIds << id;
                        emit recordSaved(id);
                    } catch (const Reservation::OutcomeUnknown &e) {
                        m_unsureId = e.id;
                        m_unsureName = FILENAME;
                        m_unsureRecord = storedForm(LZAZNAM);
                        throw;
                    }
                }
                ULOZENEFILENAME = FILENAME;
                ACstornoExecute();   // the reload ends the work of every open "➕" box
                Refresh();
                dialogs().message(this, QStringLiteral("✔ ZÁZNAM BYL ÚSPĚŠNĚ KATALOGIZOVÁN A VLOŽEN DO DATABÁZE ✔"));
            } else {
                // Whether another record keeps the pictures under the old name
                // decides between moving and copying them. The record as stored
                // before this update gives the old name's can kind.
                const FileLock saving = SaveLock::forSaving();   // no restore replaces the catalogue meanwhile
                bool oldStillUsed = false;
                if (OLDFILENAME != FILENAME) {
                    const std::optional<TZaznam> stored = readStoredRecord(db, LZAZNAM.id);
                    // Without its row nobody can be told apart: keep the old files.
                    oldStillUsed = !stored || scanNameUsedByOther(db, *stored, LZAZNAM.id, lists());
                    // Files under a new name that no stored record has are
                    // nobody's: they go aside, and the record's own pictures move.
                    if (owners.isEmpty())
                        UnusedFiles::setAside(FILENAME, OLDFILENAME);
                }
                ScanStore::SavePlan plan = ScanStore::prepareUpdate(OLDFILENAME, FILENAME, oldStillUsed);
                const TZaznam written = LZAZNAM;
                storeRowWithPictures(plan, [&] { updateRecord(db, LZAZNAM, m_loaded, DATVYRCHANGE, DATSPOCHANGE, lists()); });
                m_loaded = storedForm(written);
                savedIds << LZAZNAM.id;
                emit recordSaved(LZAZNAM.id);
                ULOZENEFILENAME = FILENAME;
                OLDFILENAME = FILENAME;
                ACstornoExecute();
                Refresh();
                dialogs().message(this, QStringLiteral("✔ ZÁZNAM BYL ÚSPĚŠNĚ UPRAVEN ✔"));
            }
            saved = true;
        } catch (const ChangedMeanwhile &) {
            changedElsewhere = true;
            offerReload();
        } catch (const RecordSave::LookupChangedMeanwhile &e) {
            dialogs().message(this, e.message());
        }
    });
    return saved;
}

TZaznam TFormNovyZaznam::storedForm(TZaznam z) const
{
    // As the row reads back after a save: trimmed texts, dates as the save
    // wrote them.
    return RecordSave::asStored(z, DATVYRCHANGE, DATSPOCHANGE);
}

void TFormNovyZaznam::offerReload()
{
    if (!dialogs().confirm(this, QStringLiteral("Záznam byl mezitím změněn"),
                           QStringLiteral("Tuto plechovku mezitím změnil nebo smazal někdo jiný, "
                                          "vaše úpravy proto NEBYLY uloženy.\n\n"
                                          "Načíst plechovku znovu tak, jak je teď uložená? "
                                          "(Vaše neuložené úpravy se tím zahodí.)")))
        return;
    runAction(this, "editor", Messages::loadScan(), [&] {
        const std::optional<TZaznam> stored = readStoredRecord(Database::main(), m_loaded.id);
        if (!stored) {
            dialogs().message(this, QStringLiteral("Plechovka už v katalogu není, někdo ji mezitím smazal."));
            return;
        }
        prepareUpdate(*stored);
        const QImage thumbnail = ScanStore::loadThumbnail(FILENAME, Image1->size());
        Image1->setPixmap(QPixmap::fromImage(thumbnail));
        takeStoredScan();
    });
}
