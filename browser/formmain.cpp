/*
 * Runs the main window's life from opening the connection to closing it, and fills its grid with
 * records. A View supplies the statements; loadListing() reads its rows into one of two arrays,
 * LZAZNAMY or LPOMZAZNAMY, and gives the matching texts to the grid model in the same order. Grid
 * row and array element therefore stand for the same record, which is how selectedRecord() finds
 * the record under the cursor, with SORTED choosing the array. A connection without write rights
 * has its editing controls disabled. Closing empties the model before the connection ends.
 */
#include "browser/formmain.h"
#include "connection/log.h"
#include "widgets/actions.h"
#include "records/clock.h"
#include "connection/errors.h"
#include "records/spareroom.h"
#include "widgets/dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlError>
#include <QStatusBar>
#include <QSqlQuery>
#include <QTableView>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace Listing;

namespace {
const QString dataMessage = Messages::loadData();

// A listing replaced by a new one leaves its storage free in the heap;
// handing free pages back keeps the program's resident size close to what it
// really holds.
void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
}

// The order matters: announceConnection() needs an open connection, and the menu items and buttons
// it may disable must already be built. An exception from opening or from the table check leaves
// the constructor, so the destructor does not run.
TFormMain::TFormMain(const ConnectionSettings &settings, QWidget *parent)
    : QMainWindow(parent)
    , MySQL57Connection1(Database::main())
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("FormMain"));
    buildControls();
    buildMenu();
    buildShortcuts();
    MySQL57Connection1.open(settings);
    // The catalogue's eight tables are there, with the columns the listing
    // reads: a database without them fails here, at start, not at the first view.
    MySQL57Connection1.exec(tablesCheckStatement());
    announceConnection();
    FormCreate();
}

void TFormMain::announceConnection()
{
    m_readOnly = !MySQL57Connection1.mayWrite();
    // statusBar() creates the bar on its first call, so this return must stay ahead of it.
    if (!MySQL57Connection1.inTheClear() && !m_readOnly)
        return;
    // The status line exists only where there is something to say.
    statusBar()->setObjectName(QStringLiteral("stavovyRadek"));
    if (m_readOnly) {
        auto *label = new QLabel(QStringLiteral("jen pro čtení"), statusBar());
        label->setObjectName(QStringLiteral("LabelJenProCteni"));
        label->setToolTip(readOnlyReason());
        statusBar()->addPermanentWidget(label);
        // A QMenu does not show the tool tips of its actions by default; without this the reason
        // set in holdReadOnly() would stay unseen.
        MenuItem1->setToolTipsVisible(true);
        holdReadOnly();
    }
    // Shown without a timeout, the message stays until it is replaced or cleared. The read-only
    // label is a permanent widget, so both can be seen together.
    if (MySQL57Connection1.inTheClear())
        statusBar()->showMessage(QStringLiteral("Spojení se serverem %1 není šifrované (ssl=off): heslo i záznamy "
                                                "jdou sítí čitelné pro každého, kdo je po cestě zachytí.")
                                     .arg(MySQL57Connection1.connectedHost()));
}

QString TFormMain::readOnlyReason()
{
    return QStringLiteral("Katalog je otevřen jen pro čtení: tento účet smí sbírku prohlížet, ale ne měnit.");
}

// This only disables. Code that later enables one of these actions or buttons has to call it
// again; with write rights the call does nothing, so it needs no check around it.
void TFormMain::holdReadOnly()
{
    if (!m_readOnly)
        return;
    for (QAction *a : {MenuItem1_1, MenuItem1_2, MenuItem1_3, MenuItemImportovat, MenuItemObnovit}) {
        a->setEnabled(false);
        a->setToolTip(readOnlyReason());
    }
    for (QPushButton *b : {EditBtnMain, DeleteBtnMain}) {
        b->setEnabled(false);
        b->setToolTip(readOnlyReason());
    }
}

TFormMain::~TFormMain()
{
    FormClose();
}

// --------------------------------------------------------------- start-up --

void TFormMain::FormCreate()
{
    Init();
}

// Puts the window in its state before a view is chosen: controls hidden, filters and search words
// reset, the view set to the whole collection but no row read.
void TFormMain::Init()
{
    setWindowTitle(QStringLiteral("Sbírka energetických nápojů"));
    HideStats();
    for (QWidget *w : std::initializer_list<QWidget *>{DBGridMain, DBLookupComboBox1, DBLookupComboBox2, LabelFilter1,
                                                       DBLookupComboBox3, LabelFilter2, DBLookupComboBox4, LabelFilter3,
                                                       CheckBox1, EditBtnMain, DeleteBtnMain, Image1, LabelHledat, EditHledat})
        w->hide();
    HLEDANASLOVA.clear();
    HideCasove();

    // The four lists take typing when a view first fills them (enableTyping).

    ZNACKATEXT = QStringLiteral("1");
    ZNACKAHODNOTA.clear();
    VELIKOSTHODNOTA.clear();
    VELIKOSTTEXT = QStringLiteral("1");
    JAZYKTEXT = QStringLiteral("1");
    JAZYKHODNOTA.clear();
    REKLAMATEXT = QStringLiteral("1");
    REKLAMAHODNOTA.clear();

    QHeaderView *header = DBGridMain->horizontalHeader();
    for (int i = 0; i < ColumnCount; ++i)
        header->resizeSection(i, gridColumns()[i].width);

    DBGridMain->setMaximumWidth(1050);
    DBGridMain->setMinimumSize(350, 200);
    EditBtnMain->setFixedSize(30, 30);
    DeleteBtnMain->setFixedSize(30, 30);
    for (QPushButton *b : {StornoBtn1, StornoBtn2, StornoBtn3})
        b->setFixedSize(24, 25);

    // The grid column, its mark in m_columnMarks and the tick in the menu are set from the same
    // value, so that all three start out agreeing.
    for (int i = 0; i < ColumnCount; ++i) {
        const bool visible = gridColumns()[i].visible;
        DBGridMain->setColumnHidden(i, !visible);
        m_columnMarks[i] = visible;
        MenuItem2_4_items[i]->setChecked(visible);
    }

    // The connection is opened by the constructor; the grid stays hidden on
    // the record query until a view is chosen.
    m_view = View::whole();
    OLDSQL = recordQuery();
    OLDSQLSHOW = recordQuery();
    placeControls();
}

void TFormMain::enableTyping(QComboBox *c)
{
    // A list that already takes typing is left alone, so a repeated call does not wipe what the
    // user has typed or chosen.
    if (c->isEditable())
        return;
    // Completion while typing, with the matching items dropping open.
    const QSignalBlocker block(c);
    // Signals are blocked here because clearing the choice below would otherwise be reported as a
    // change made by the user.
    c->setEditable(true);
    // By default Enter would add the typed text to the list as a new item.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMaxVisibleItems(20);
    // The list's own completer (made with its line edit) works on its items.
    QCompleter *completer = c->completer();
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchStartsWith);
    // With no current item the field starts blank instead of showing an entry nobody picked.
    c->setCurrentIndex(-1);
    c->clearEditText();
}

// ---------------------------------------------------------------- listing --

void TFormMain::setView(const View &view)
{
    // Only notes the view and its two statements; no row is read and the grid keeps its content
    // until loadListing() runs.
    m_view = view;
    OLDSQL = view.recordStatement();
    OLDSQLSHOW = view.displayStatement();
}

// Replaces the content of target and of the grid with the rows of view. The old listing is dropped
// before the read, so if the read throws, the grid is empty and does not show rows whose records
// are gone.
void TFormMain::loadListing(const View &view, TZaznamList &target)
{
    target.clear();
    // False during the read and true again only after it, so a failed read leaves the flag false
    // for the emptied array.
    if (&target == &LZAZNAMY)
        m_wholeLoaded = false;
    m_model->clear();
    m_gridView.reset();
    m_gridTarget = nullptr;
    m_view = view;
    OLDSQL = view.recordStatement();

    // One statement carries the record columns and the texts the grid
    // shows, so grid row k and element k-1 of the array are the same row.
    RowReader reader;
    QVector<TListingModel::TextIndexes> texts;
    // The whole collection and views on plain records go through readOrdered(), which can fall
    // back to the combined statement; other views run that statement directly with their bound
    // values.
    if (view.sameRows(View::whole()) || view.onPlainRecords())
        readOrdered(reader, view, target, &texts);
    else
        reader.readAll(MySQL57Connection1, view.combinedStatement(), view.binds, target, texts);
    if (&target == &LZAZNAMY)
        m_wholeLoaded = true;
    target.squeeze();
    keepSpareRoom(texts, kSpareRows);

    OLDSQLSHOW = view.displayStatement();
    m_model->setLabelled(view.labelled);
    m_model->setListing(target, std::move(texts), reader.takeTables());
    m_gridView = view;
    m_gridTarget = &target;
    // An empty listing gets no current row, and recordNumber() then gives 0.
    if (m_model->rowCount() > 0)
        setRecordNumber(1);
    // Must follow setRecordNumber(), since it compares the selection with the row that is now
    // current.
    endSelectionUnlessCurrent();
    releaseFreedMemory();
}

void TFormMain::readWhole(RowReader &reader, TZaznamList &target, QVector<TListingModel::TextIndexes> *texts)
{
    readOrdered(reader, View::whole(), target, texts);
}

void TFormMain::readOrdered(RowReader &reader, const View &view, TZaznamList &target, QVector<TListingModel::TextIndexes> *texts)
{
    const QString condition = view.sameRows(View::whole()) ? QString() : view.condition;
    try {
        reader.readPlain(MySQL57Connection1, m_order, condition, target, texts);
        return;
    } catch (const DatabaseError &e) {
        Log::reason("hlavní okno", e);
        // A server that cannot rank the texts (no window functions, no sort
        // keys) still has the statement; a lost connection is reported.
        if (e.kind() != DatabaseError::Kind::Other)
            throw;
    }
    // The failed attempt may have left partial results. Order, reader, records and texts all start
    // afresh, or the fallback would add its rows to leftovers.
    m_order = CatalogueOrder();
    reader = RowReader();
    target.clear();
    if (texts) {
        texts->clear();
        reader.readAll(MySQL57Connection1, view.combinedStatement(), view.binds, target, *texts);
    } else {
        // With no texts wanted, the record columns alone are read.
        reader.readRecords(MySQL57Connection1, view.recordStatement(), target);
    }
}

// Counts from 1, so the top grid row gives 1; 0 means that no row is current.
int TFormMain::recordNumber() const
{
    const QModelIndex cur = DBGridMain->currentIndex();
    return cur.isValid() ? cur.row() + 1 : 0;
}

// A number outside 1 to the row count is ignored and the current row stays.
void TFormMain::setRecordNumber(int number)
{
    if (number < 1 || number > m_model->rowCount())
        return;
    int column = 0;
    QHeaderView *h = DBGridMain->horizontalHeader();
    // Walks the columns in the order they appear on screen, so the current cell lands in one the
    // user can see. If the first position holds a hidden column and the second holds logical
    // column 4, column 4 is taken.
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (!h->isSectionHidden(logical)) {
            column = logical;
            break;
        }
    }
    DBGridMain->setCurrentIndex(m_model->index(number - 1, column));
}

// Compares ids and not row numbers, because a reload can put the record on another row. A negative
// m_selectedId means nothing is selected.
bool TFormMain::selectionIsCurrent() const
{
    const std::optional<TZaznam> current = selectedRecord();
    return m_selectedId >= 0 && current && current->id == m_selectedId;
}

void TFormMain::endSelectionUnlessCurrent()
{
    if (m_selectedId >= 0 && !selectionIsCurrent())
        HideSelectedUpravy();
}

std::optional<TZaznam> TFormMain::selectedRecord() const
{
    const int n = recordNumber();
    // SORTED must name the array the grid was loaded from, or the row number would pick a
    // different record. The bounds check covers an array shorter than the grid: number 5 of 5
    // reads element 4, number 6 gives no record.
    const TZaznamList &list = SORTED ? LPOMZAZNAMY : LZAZNAMY;
    if (n < 1 || n > list.size())
        return std::nullopt;
    // The caller gets a copy, which stays valid when the array is reloaded.
    return list[n - 1];
}

QStringList TFormMain::gridRowTexts(int number) const
{
    return m_model->rowTexts(number - 1);
}

FilterConditions TFormMain::filterConditions() const
{
    // Until a filter changes them, each of the four pairs holds the text "1" and an empty value,
    // as Init() left them.
    FilterConditions c;
    c.reklama = {REKLAMATEXT, REKLAMAHODNOTA};
    c.znacka = {ZNACKATEXT, ZNACKAHODNOTA};
    c.velikost = {VELIKOSTTEXT, VELIKOSTHODNOTA};
    c.jazyk = {JAZYKTEXT, JAZYKHODNOTA};
    c.words = HLEDANASLOVA;
    return c;
}

bool TFormMain::protectedBlock(const QString &otherMessage, const std::function<void()> &work)
{
    return runAction(this, "hlavní okno", otherMessage, work);
}

// Reads the current view again into LPOMZAZNAMY, which the grid then shows, and the whole
// collection into LZAZNAMY. Both arrays are emptied first, so old and new records are not held
// side by side.
void TFormMain::Refresh()
{
    protectedBlock(dataMessage, [this] {
        LPOMZAZNAMY.clear();
        LZAZNAMY.clear();
        m_wholeLoaded = false;
        // A copy, because loadListing() assigns to m_view while still using its argument.
        const View view = m_view;
        if (view.sameRows(View::whole())) {
            // The current view is the whole collection: one statement fills both arrays.
            loadListing(view, LPOMZAZNAMY);
            LZAZNAMY = LPOMZAZNAMY;
        } else {
            loadListing(view, LPOMZAZNAMY);
            RowReader reader;
            // The grid shows the narrower view, so the whole collection is read without texts.
            readWhole(reader, LZAZNAMY, nullptr);
            LZAZNAMY.squeeze();
            releaseFreedMemory();
        }
        m_wholeLoaded = true;
    });
}

// ------------------------------------------------------------------ close --

void TFormMain::closeEvent(QCloseEvent *event)
{
    FormClose();
    QMainWindow::closeEvent(event);
}

// Called from closeEvent() and again from the destructor; m_closed lets the work happen once. The
// flag is set before the work, so a call arriving in the middle returns at once.
void TFormMain::FormClose()
{
    if (m_closed)
        return;
    m_closed = true;
    // The listing first, then the connection.
    m_model->clear();
    m_gridView.reset();
    MySQL57Connection1.close();
}
