// Maintenance of the seven lookup lists from the editor: the add box ("➕"),
// renaming ("✎"), deleting ("🗑"), and "✔" that writes what a box holds.

#include "editor/formnovyzaznam.h"
#include "widgets/actions.h"

#include "connection/database.h"
#include "connection/errors.h"
#include "lookups/lookupmaintenance.h"
#include "lookups/lookuppictures.h"
#include "pictures/scanowners.h"
#include "pictures/scanstore.h"
#include "widgets/dialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The field of the record a lookup row chooses.
int16_t TZaznam::*lookupField(int row)
{
    switch (row) {
    case RowZnacky: return &TZaznam::znacka;
    case RowVelikosti: return &TZaznam::velikost;
    case RowVarianty: return &TZaznam::varianta;
    case RowJazyky: return &TZaznam::jazyk;
    case RowPotisky: return &TZaznam::potisk;
    case RowVyroba: return &TZaznam::vyroba;
    default: return &TZaznam::labelKod;
    }
}

}

// What the collector has chosen and typed, into the working record (see the header).
void TFormNovyZaznam::keepEntered()
{
    TZaznam &z = LZAZNAM;
    const LookupLists &known = lists();
    for (int row = FirstLookupRow; row <= LastLookupRow; ++row) {
        const int index = combo(row)->currentIndex();
        if (row == RowKody && combo(row)->isHidden())
            continue;
        if (index >= 0 && index < known.count(row))
            z.*lookupField(row) = known.idAt(row, index);
    }
    z.osobniID = EditosobniID->text();
    z.sarze = EditSarze->text();
    z.poznamka = Poznamka->toPlainText();
    z.barvatopu = BarvaTopuEdit->text();
    z.regal = RegalEdit->text();
    z.radek = RadekEdit->text();
    z.sloupec = SloupecEdit->text();
    z.boxID = BoxIDEdit->text();
    z.boxPozice = boxPoziceEdit->text();
}

// ---------------------------------------------------------------- lookup maintenance
//
// Each row keeps its own state (STATUS[row]) and, for ✎, the entry it was
// pressed for, so that ✔ of a row does what that row was opened for, also
// when other rows were opened, confirmed or reloaded in between.
//
// A text goes into the scan name of every record that uses it, so ✔
// refuses a text that no file name may hold with the message a save would
// show; a rename moves the pictures of the records that use the value, and
// a value that records use is not deleted (catalogue/lookuppictures.h).

void TFormNovyZaznam::AddBtnClick(int row)
{
    m_edit[row]->show();
    m_ok[row]->show();
    m_storno[row]->show();
    m_edit[row]->setFocus();
    STATUS[row] = LookupMode::Insert;
}

void TFormNovyZaznam::EditBtnClick(int row)
{
    const int index = m_combo[row]->currentIndex();
    m_renameId[row] = index >= 0 && index < lists().count(row) ? lists().idAt(row, index) : int16_t(-1);
    m_edit[row]->show();
    m_edit[row]->setText(m_combo[row]->currentText());
    m_ok[row]->show();
    m_storno[row]->show();
    m_edit[row]->setFocus();
    STATUS[row] = LookupMode::Update;
}

void TFormNovyZaznam::closeLookupRow(int row)
{
    m_edit[row]->hide();
    m_ok[row]->hide();
    m_storno[row]->hide();
    STATUS[row] = LookupMode::None;
}

// The scan names this editor holds follow the pictures a rename moved: the
// record open for an update finds its pictures under its stored record's
// new name (a later save moves them on from there), and the name last
// saved follows its pictures, so that closing asks nothing new.
void TFormNovyZaznam::followMovedPictures(const QList<LookupRenamePlan::Move> &moves)
{
    auto follow = [&](QString &name) {
        for (const LookupRenamePlan::Move &m : moves)
            if (m.from == name) {
                name = m.to;
                return;
            }
    };
    if (STATUSRADKU == RecordMode::Update) {
        if (const std::optional<TZaznam> stored = readStoredRecord(Database::main(), LZAZNAM.id)) {
            const QString name = recordScanName(*stored, lists());
            if (ULOZENEFILENAME == OLDFILENAME)
                ULOZENEFILENAME = name;
            else
                follow(ULOZENEFILENAME);
            OLDFILENAME = name;
            return;
        }
    }
    follow(ULOZENEFILENAME);
}

void TFormNovyZaznam::OkBtnClick(int row)
{
    const LookupRowInfo &info = lookupRow(row);
    runAction(this, "editor", Messages::saveFile(), [&] {
        try {
            const QString typed = m_edit[row]->text();
            if (lists().indexOfText(row, typed) >= 0 || typed.trimmed().isEmpty()) {
                dialogs().message(this, QString::fromUtf8(info.refusedMessage));
            } else if (const ScanStore::NameCheck check = checkLookupText(row, typed); !check.ok()) {
                dialogs().message(this, check.message);
            } else {
                Database &db = Database::main();
                bool written = false;
                int16_t added = -1;
                QList<LookupRenamePlan::Move> moved;
                if (STATUS[row] == LookupMode::Insert) {
                    added = insertLookupValue(db, row, lists().count(row), typed);
                    m_edit[row]->clear();
                    written = true;
                } else if (STATUS[row] == LookupMode::Update && lists().indexOfId(row, m_renameId[row]) >= 0) {
                    moved = renameLookupValueWithPictures(db, row, m_renameId[row], typed);
                    m_edit[row]->clear();
                    written = true;
                }
                // Closed before the reload, which leaves the other open rows as they are.
                closeLookupRow(row);
                if (written || info.refreshWithoutWrite) {
                    // The reload keeps what the collector entered, and a value
                    // just added is chosen in its row.
                    keepEntered();
                    if (added >= 0)
                        LZAZNAM.*lookupField(row) = added;
                    Refresh();
                }
                if (!moved.isEmpty())
                    followMovedPictures(moved);
            }
        } catch (const LookupChangeRefused &e) {
            dialogs().message(this, e.message());
        }
    });
    closeLookupRow(row);
}

void TFormNovyZaznam::DeleteBtnClick(int row)
{
    const LookupRowInfo &info = lookupRow(row);
    const int index = m_combo[row]->currentIndex();
    const QString current = m_combo[row]->currentText();
    const bool known = index >= 0 && index < lists().count(row);
    // Records whose scan names hold the value would lose their pictures:
    // such a value is not deleted, and the collector is told before any question.
    int users = 0;
    if (known && !runAction(this, "editor", Messages::loadData(), [&] {
            users = recordsNamedBy(Database::main(), row, lists().idAt(row, index));
        }))
        return;
    if (users > 0) {
        dialogs().message(this, lookupInUseMessage(current, users));
        return;
    }
    if (!dialogs().confirm(this, QStringLiteral("ODSTRANIT!"), QString::fromUtf8(info.deleteQuestion)))
        return;
    if (!known)
        return;
    runAction(this, "editor", Messages::deleteFile(), [&] {
        STATUS[row] = LookupMode::Delete;
        if (!current.isEmpty()) {
            deleteLookupValue(Database::main(), row, lists().idAt(row, index));
            m_editBtn[row]->hide();
            m_delete[row]->hide();
            closeLookupRow(row);
            Refresh();
            dialogs().message(this, QString::fromUtf8(info.deletedMessage));
        }
    });
}

void TFormNovyZaznam::ACstornoExecute()
{
    for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
        closeLookupRow(row);
}
