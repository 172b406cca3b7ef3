// Actions on the selected record: selection and preview, the full-size scan,
// new / edit / delete, and ending the program.
//
// The selected record is the one the user chose (a click, the arrow keys,
// Home, End, the row indicator): the preview shows it, and the record
// actions act on it, for as long as it is the grid's current row. When the
// current row comes to hold another record (a reload after a delete, an edit
// or a filter, Page Up / Page Down), the selection ends: the preview is
// hidden and the actions are off until the user selects a row again. So an
// action never acts on a can the user did not choose.
//
// Its scan name is derived with the scan-name codec from the record and the
// seven lookup texts the grid already holds for that row, so a click reads
// nothing from the database (outside the exchange view, where it counts the
// pieces of the kind).

#include "browser/formmain.h"
#include "widgets/actions.h"
#include "connection/errors.h"
#include "records/lookuplists.h"
#include "pictures/recordsave.h"
#include "pictures/scancodec.h"
#include "pictures/scanowners.h"
#include "pictures/scanstore.h"
#include "editor/formnovyzaznam.h"
#include "widgets/dialogs.h"
#include "widgets/formcelyobraz.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <memory>

using namespace Listing;

namespace {
const QString dataMessage = Messages::loadData();
const QString scanMessage = Messages::loadScan();
const QString fileMessage = Messages::loadFile();
const QString deleteScanMessage = Messages::deleteScan();

// The next widget that takes focus by Tab (forward) or Shift+Tab, or nullptr.
QWidget *tabNeighbour(QWidget *from, bool forward)
{
    QWidget *w = from;
    for (;;) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == from)
            return nullptr;
        if (w->window() == from->window() && w->isVisible() && w->isEnabled()
            && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
            return w;
    }
}
}

QString TFormMain::pieceCountStatement()
{
    return QStringLiteral("SELECT COUNT(zaznamy.znacka) as pocet ") + source()
           + QStringLiteral(" WHERE zaznamy.znacka=? and zaznamy.velikost=? and zaznamy.varianta=? and zaznamy.jazyk=?"
                            " and zaznamy.energy=? and zaznamy.potisk=? and zaznamy.vyroba=? and zaznamy.osobniID=?")
           + exchangeGroupRecord() + catalogueOrder();
}

LookupTexts TFormMain::gridLookupTexts(int number) const
{
    const int row = number - 1;
    LookupTexts t;
    t.brand = m_model->slotText(row, TextZnacka);
    t.size = m_model->slotText(row, TextVelikost);
    t.variant = m_model->slotText(row, TextVarianta);
    t.language = m_model->slotText(row, TextJazyk);
    t.print = m_model->slotText(row, TextPotisk);
    t.production = m_model->slotText(row, TextVyroba);
    t.code = m_model->slotText(row, TextKod);
    return t;
}

QString TFormMain::scanNameOfRow(int number) const
{
    const TZaznamList &list = SORTED ? LPOMZAZNAMY : LZAZNAMY;
    if (number < 1 || number > list.size())
        return QString();
    return scanNameOf(list[number - 1], gridLookupTexts(number));
}

// The number of pieces of the selected record's kind: the groups of the
// exchange list that agree with it (the special code splits groups but is no
// condition), the last of them in catalogue order. The grid and its model
// are not touched, so the grid stays on its row.
//
// No row comes back when the kind is not (or no longer) held more than once,
// for example after records were changed elsewhere: the record the row shows
// is then the only piece, and the count shown is 1.
void TFormMain::showPieceCount(const TZaznam &z)
{
    qint64 count = 1;
    MySQL57Connection1.forEachRow(
        pieceCountStatement(),
        {int(z.znacka), int(z.velikost), int(z.varianta), int(z.jazyk), int(z.energy), int(z.potisk), int(z.vyroba), z.osobniID},
        [&](const QSqlQuery &q) { count = q.value(0).toLongLong(); });
    StaticTextPocet1->setText(QString::number(count));
    StaticTextPocet1->show();
    LabelPocet1->show();
}

void TFormMain::DBGridMainCellClick()
{
    const std::optional<TZaznam> selected = selectedRecord();
    if (!selected)
        return;   // an empty grid has no row to show
    const int number = recordNumber();
    const TZaznam record = *selected;

    const QString name = scanNameOfRow(number);
    if (TRADE)
        protectedBlock(dataMessage, [&] { showPieceCount(record); });
    FILENAME = name;
    m_selectedId = record.id;

    const bool previewed = protectedBlock(scanMessage, [this] {
        const QImage thumbnail = ScanStore::loadThumbnail(FILENAME, Image1->size());
        Image1->setPixmap(QPixmap::fromImage(thumbnail));
        ShowSelectedUpravy();
    });
    if (!previewed) {
        // No picture of this record: the preview shows no other record's in
        // its place, and the editor (which needs the scan) stays off; a
        // record without a scan can still be deleted.
        Image1->hide();
        EditBtnMain->setEnabled(false);
        MenuItem1_2->setEnabled(false);
        MenuItem1_3->setEnabled(true);
    }
    DeleteBtnMain->setEnabled(true);
    holdReadOnly();
}

void TFormMain::selectRecordNumber(int number)
{
    setRecordNumber(number);
    DBGridMainCellClick();
}

// Keys of the grid, before its own handling:
//  - Enter edits the current record; the grid stays on its row.
//  - Down / Up move the current row one down / up and show its preview, as
//    a click on that row would. On the last (first) row they do nothing.
//  - Tab / Shift+Tab act like Down / Up, so the preview always shows the
//    current row. On the last (first) row they leave the grid for the next
//    (previous) control instead of moving through the hidden cells of the
//    whole-row selection.
//  - Down with no current row (nothing to move from) goes to the first row.
//  - Home / End go to the first / last row and show its preview.
//  - Page Up / Page Down move a page (the grid's own handling); the current
//    row then holds another record than the preview, so the selection ends.
//  - Enter on a current row that is not selected selects it first.
//  - Delete asks as "🗑" does, and the Menu key opens the row's context
//    menu (formmain_keys.cpp); each selects a row not yet selected first.
bool TFormMain::DBGridMainKeyDown(QKeyEvent *event)
{
    const int key = event->key();
    const int n = m_model->rowCount();
    const int r = recordNumber();
    const bool shift = event->modifiers() & Qt::ShiftModifier;

    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (r >= 1 && selectionIsCurrent())
            EditBtnMainClick();   // returns to row r itself
        else if (r >= 1)
            DBGridMainCellClick();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        const bool forward = key == Qt::Key_Tab && !shift;
        if (r >= 1 && (forward ? r < n : r > 1)) {
            selectRecordNumber(forward ? r + 1 : r - 1);
        } else if (QWidget *next = tabNeighbour(DBGridMain, forward)) {
            next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        }
        return true;
    }
    case Qt::Key_Down:
        if (r < 1) {
            if (n > 0)
                selectRecordNumber(1);
            return true;
        }
        if (r < n)
            selectRecordNumber(r + 1);
        return true;
    case Qt::Key_Up:
        if (r < 1)
            return false;
        if (r > 1)
            selectRecordNumber(r - 1);
        return true;
    case Qt::Key_Home:
        if (n > 0)
            selectRecordNumber(1);
        return true;
    case Qt::Key_End:
        if (n > 0)
            selectRecordNumber(n);
        return true;
    case Qt::Key_Delete:
        // As "🗑" on the row (a row not yet selected is selected first, so
        // the question names it).
        if (r >= 1) {
            if (!selectionIsCurrent())
                DBGridMainCellClick();
            DeleteBtnMainClick();
        }
        return true;
    case Qt::Key_Menu:
        if (r >= 1) {
            if (!selectionIsCurrent())
                DBGridMainCellClick();
            const QRect cell = DBGridMain->visualRect(m_model->index(r - 1, 0));
            showGridMenu(DBGridMain->viewport()->mapToGlobal(cell.center()));
        }
        return true;
    default: return false;
    }
}

void TFormMain::Image1Click()
{
    auto view = std::make_unique<TFormCelyObraz>(this);
    FORMCELYOBRAZ = view.get();
    // A missing or unreadable full scan: said, and no empty window shown.
    const bool loaded = FILENAME.isEmpty() || protectedBlock(scanMessage, [&] { view->loadScan(FILENAME); });
    if (loaded)
        view->exec();
    FORMCELYOBRAZ = nullptr;
}

void TFormMain::EditBtnMainClick()
{
    if (m_readOnly || !selectionIsCurrent())
        return;   // only the record the user selected, and the preview shows
    const std::optional<TZaznam> selected = selectedRecord();
    const int i = recordNumber() - 1;
    const TZaznam record = *selected;

    // The editor is built on the server's lookup lists: a failure there is told as one of this action's.
    protectedBlock(dataMessage, [&] {
        auto editor = std::make_unique<TFormNovyZaznam>(this);
        // An existing record keeps its scan: no other picture can be loaded.
        // Without its thumbnail the editor is not shown.
        if (editor->openForEdit(record, TFormNovyZaznam::WithoutThumbnail::Refuse) == TFormNovyZaznam::Opened::Refused)
            return;

        // The preview shows the scan as it was saved. When the editor was
        // never shown (its thumbnail could not be read) there is no saved
        // name and the preview stays as it was.
        const QString saved = editor->savedScanName();
        // A save refused because another collector changed or deleted the
        // can: its pictures may lie under another name by now, or be gone.
        // The can is read again and shown as it is now, or not at all.
        const bool changedElsewhere = editor->wasChangedElsewhere();
        bool previewed = false;
        if (!saved.isEmpty() && !changedElsewhere) {
            previewed = protectedBlock(fileMessage, [&] {
                Image1->setPixmap(QPixmap::fromImage(ScanStore::loadThumbnail(saved, Image1->size())));
                FILENAME = saved;
            });
        }
        QList<qint64> savedIds = editor->savedRecordIds();
        if (changedElsewhere && !savedIds.contains(qint64(record.id)))
            savedIds << qint64(record.id);
        editor.reset();
        showRecordChanges(savedIds);
        setRecordNumber(i + 1);
        // The edited can stays selected if it is still on that row (its data
        // may have moved it elsewhere in the catalogue order, and another can
        // taken its place); the preview already shows its saved scan.
        const std::optional<TZaznam> now = selectedRecord();
        if (changedElsewhere) {
            if (now && now->id == record.id) {
                DBGridMainCellClick();   // its preview as it is stored now
            } else {
                HideSelectedUpravy();   // gone, or elsewhere in the order now
                FILENAME.clear();
            }
        } else if (previewed && now && now->id == record.id) {
            ShowSelectedUpravy();
            m_selectedId = record.id;
        }
    });
}

void TFormMain::MenuItem1_1Click()
{
    if (m_readOnly)
        return;
    TRADE = false;
    protectedBlock(dataMessage, [&] {
        auto editor = std::make_unique<TFormNovyZaznam>(this);
        const QList<qint64> saved = editor->openNew();
        editor.reset();
        showRecordChanges(saved);
    });
}

void TFormMain::DeleteBtnMainClick()
{
    // Only the record the user selected; nothing after a reload put another
    // can on the current row, or in an emptied listing.
    if (m_readOnly || !selectionIsCurrent())
        return;
    const std::optional<TZaznam> chosen = selectedRecord();
    const LookupTexts texts = gridLookupTexts(recordNumber());
    const QString question =
        QStringLiteral("Opravdu smazat záznam?\n\n") + canCaption(texts.brand, texts.variant, texts.size, chosen->osobniID);
    if (!dialogs().confirm(this, QStringLiteral("ODSTRANIT!"), question))
        return;
    // The confirmation box is modal, so the grid is still on the same row.
    const std::optional<TZaznam> selected = selectedRecord();
    if (!selected)
        return;
    const TZaznam record = *selected;

    bool deleted = false;
    bool changedMeanwhile = false;
    protectedBlock(fileMessage, [&] {
        Database &db = MySQL57Connection1;
        // The lookup lists give the record's scan name and tell whether
        // another record shares its pictures. They are read before the row
        // goes, so a failure here deletes nothing.
        LookupLists lists;
        for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
            lists.load(row, db);
        const QString name = recordScanName(record, lists);

        // Only while the row is still as the grid shows it: a can another
        // collector changed meanwhile is not the one the user chose to
        // delete.
        try {
            RecordSave::deleteRecord(db, record);
        } catch (const RecordSave::ChangedMeanwhile &) {
            changedMeanwhile = true;
            return;
        }
        deleted = true;

        // The pictures go only when no remaining record has the same scan
        // name; a file that does not exist is passed over.
        protectedBlock(deleteScanMessage, [&] {
            const bool stillUsed = scanNameUsedByOther(db, record, record.id, lists);
            ScanStore::removeFiles(name, stillUsed);
        });
        dialogs().message(this, QStringLiteral("Záznam odstraněn."));
    });
    if (changedMeanwhile) {
        // Nothing was deleted. The grid still shows the can as it was.
        if (dialogs().confirm(this, QStringLiteral("Záznam byl mezitím změněn"),
                              QStringLiteral("Tuto plechovku mezitím změnil nebo smazal někdo jiný, "
                                             "proto NEBYLA odstraněna.\n\n"
                                             "Načíst katalog znovu a ukázat plechovku tak, jak je teď uložená?")))
            Refresh();
        return;
    }
    if (deleted)
        showRecordChanges({qint64(record.id)});
    else
        Refresh();
}

void TFormMain::MenuItem1_4Click()
{
    close();
}
