// The main window's controls and menu: where each one sits, how it follows
// the window's edges, and which handler each one runs.

#include "browser/formmain.h"
#include "widgets/chartviews.h"
#include "widgets/czech.h"

#include <QAction>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

#include <algorithm>

using namespace Listing;

namespace {
// The window's client area as designed; anchored controls keep their
// distance to the right and bottom edges of it.
constexpr int DesignWidth = 1200;
// The rectangles given to place() are measured inside this 1200 by 380 area, and placeControls()
// moves and stretches by the difference between it and the real client area. Changing either
// number without redrawing the rectangles shifts every control tied to the right or bottom edge.
constexpr int DesignHeight = 380;

// Lines between rows, none between columns.
class RowLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Each cell draws its own piece of the line on the last pixel row of its rectangle, and the
    // pieces of neighbouring cells join into one. The base class paints first, since its
    // background or selection colour would otherwise cover the line. The view hands the same
    // painter to the following cells, so save() and restore() keep the grey pen from leaking into
    // them.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(p, option, index);
        p->save();
        p->setPen(QColor(0xd8, 0xd8, 0xd8));
        p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        p->restore();
    }
};
}

// ---------------------------------------------------------------- layout --

void TFormMain::buildControls()
{
    m_central = new QWidget(this);
    m_central->setObjectName(QStringLiteral("ClientArea"));
    QPalette pal = m_central->palette();
    pal.setColor(QPalette::Window, Qt::white);
    m_central->setPalette(pal);
    // A plain child widget lets its parent's background show through; the white set in the palette
    // is painted only with this switched on.
    m_central->setAutoFillBackground(true);
    setCentralWidget(m_central);
    // No layout manager looks after the controls. The filter sees the client area's Resize event
    // and calls placeControls(), which is what makes them follow the window.
    m_central->installEventFilter(this);

    // Names a control, puts it at its designed place and records it in m_anchored, from which
    // placeControls() works out later positions. With all flags false the control keeps its
    // distance to the left and top edges; `right` and `bottom` move it with those edges at an
    // unchanged size; `stretch` makes it grow both ways and takes precedence over the other two. A
    // control that skips this call stays put when the window is resized.
    auto place = [this](QWidget *w, const QString &name, QRect r, bool right = false, bool bottom = false, bool stretch = false) {
        w->setObjectName(name);
        w->setGeometry(r);
        m_anchored.append({w, r, right, bottom, stretch});
    };
    auto label = [&](const QString &name, const QString &text, QRect r, bool right) {
        auto *l = new QLabel(text, m_central);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        place(l, name, r, right);
        return l;
    };

    // The grid.
    DBGridMain = new QTableView(m_central);
    // Stretching keeps the right and bottom margins. As designed the grid covers x from 8 to 857,
    // six pixels short of the edit button at 864, and that gap stays because the button moves by
    // the same difference by which the grid widens.
    place(DBGridMain, QStringLiteral("DBGridMain"), QRect(8, 8, 850, 365), false, false, true);
    m_model = new TListingModel(this);
    // A shown header measures the captions of its shown columns whenever the
    // grid lays out; the grid is hidden until a view is chosen, and so is the
    // header (see eventFilter), so the start measures none of them.
    DBGridMain->horizontalHeader()->hide();
    DBGridMain->setModel(m_model);
    DBGridMain->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridMain->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridMain->setShowGrid(false);
    // A view does not take ownership of its delegate, so the grid is given as the parent and
    // deletes it.
    DBGridMain->setItemDelegate(new RowLineDelegate(DBGridMain));
    DBGridMain->setWordWrap(false);
    DBGridMain->setTabKeyNavigation(true);
    DBGridMain->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    DBGridMain->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    DBGridMain->horizontalHeader()->setSectionsMovable(true);
    DBGridMain->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGridMain->horizontalHeader()->setHighlightSections(false);
    DBGridMain->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Fixed row heights keep the user from dragging rows and spare the view measuring their
    // contents; with the default section size below, each row is 20 pixels high.
    DBGridMain->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DBGridMain->verticalHeader()->setDefaultSectionSize(20);
    DBGridMain->verticalHeader()->setFixedWidth(14);
    DBGridMain->verticalHeader()->setHighlightSections(false);
    {
        // Keep the selection visible when the grid loses focus.
        QPalette gp = DBGridMain->palette();
        gp.setColor(QPalette::Inactive, QPalette::Highlight, gp.color(QPalette::Active, QPalette::Highlight));
        gp.setColor(QPalette::Inactive, QPalette::HighlightedText, gp.color(QPalette::Active, QPalette::HighlightedText));
        DBGridMain->setPalette(gp);
    }
    // The filter gets two things from the grid: the moment it is shown, when the header is to
    // appear, and key presses, before the table handles them itself.
    DBGridMain->installEventFilter(this);
    // `clicked` comes when the mouse button is released. If the click moved to another row, the
    // currentRowChanged handler below has already run at the press, so the indicator and the
    // selection are dealt with before DBGridMainCellClick().
    connect(DBGridMain, &QTableView::clicked, this, [this] { DBGridMainCellClick(); });
    // setModel() gives the view a new selection model, so this connection must come after it and
    // would be lost with another setModel(). The signal also comes when the arrow keys or the
    // program move the current row, not just on a click. Model rows count from 0 and -1 means no
    // current row, whereas record numbers count from 1: row 4 is record 5.
    connect(DBGridMain->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &cur) {
        m_model->setIndicatorRow(cur.isValid() ? cur.row() : -1);
        endSelectionUnlessCurrent();
    });
    // A click on the row indicator selects its row, as a click on a cell
    // does; with every column hidden it is the only place to click.
    connect(DBGridMain->verticalHeader(), &QHeaderView::sectionClicked, this, [this](int row) { selectRecordNumber(row + 1); });

    // Record buttons and preview.
    EditBtnMain = new QPushButton(QStringLiteral("✎"), m_central);
    {
        QFont f = EditBtnMain->font();
        f.setUnderline(true);
        f.setPointSize(f.pointSize() + 2);
        EditBtnMain->setFont(f);
    }
    EditBtnMain->setToolTip(QStringLiteral("Upravit"));
    place(EditBtnMain, QStringLiteral("EditBtnMain"), QRect(864, 8, 30, 30), true);
    DeleteBtnMain = new QPushButton(QStringLiteral("🗑"), m_central);
    DeleteBtnMain->setToolTip(QStringLiteral("Smazat"));
    place(DeleteBtnMain, QStringLiteral("DeleteBtnMain"), QRect(895, 8, 30, 30), true);
    connect(EditBtnMain, &QPushButton::clicked, this, [this] { EditBtnMainClick(); });
    connect(DeleteBtnMain, &QPushButton::clicked, this, [this] { DeleteBtnMainClick(); });

    Image1 = new QLabel(m_central);
    // The label stretches its picture to its whole rectangle without keeping the proportions;
    // whoever sets the picture or the label's size has to look after them.
    Image1->setScaledContents(true);
    Image1->setCursor(Qt::PointingHandCursor);
    place(Image1, QStringLiteral("Image1"), QRect(985, 223, 175, 150), true, true);
    // QLabel has no clicked signal, so eventFilter() turns the release of the left button into
    // Image1Click().
    Image1->installEventFilter(this);

    // Welcome text and statistics heading.
    QFont big = font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    StaticTextWelcome = new QLabel(m_central);
    StaticTextWelcome->setText(QStringLiteral("Vítejte v aplikaci pro katalogizaci sbírky energetických nápojů.\n\nVerze 1.00\n"
                                              "Program vznikl pro soukromého sběratele plechovek energetických nápojů."));
    StaticTextWelcome->setFont(big);
    StaticTextWelcome->setWordWrap(true);
    StaticTextWelcome->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(StaticTextWelcome, QStringLiteral("StaticTextWelcome"), QRect(24, 72, 536, 176));
    StaticTextStatistika = new QLabel(QStringLiteral("Statistické údaje o sbírce:"), m_central);
    StaticTextStatistika->setFont(big);
    StaticTextStatistika->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(StaticTextStatistika, QStringLiteral("StaticTextStatistika"), QRect(50, 60, 536, 176));
    // The heading lies over the area of the welcome text, so it starts hidden and the two are not
    // to be shown together.
    StaticTextStatistika->hide();

    // Filter panel.
    const int rows[3] = {8, 40, 72};
    const QString filterCaptions[3] = {QStringLiteral("Značky"), QStringLiteral("Velikosti"), QStringLiteral("Jazyky")};
    // These arrays hold the addresses of the member pointers, so the loop can create the widgets
    // and store them in the members. The numbers in the names are not aligned: the pass with i = 1
    // makes LabelFilter2, DBLookupComboBox3 and StornoBtn2, with the caption "Velikosti", at the
    // height 40.
    QLabel **filterLabels[3] = {&LabelFilter1, &LabelFilter2, &LabelFilter3};
    QComboBox **filterLists[3] = {&DBLookupComboBox2, &DBLookupComboBox3, &DBLookupComboBox4};
    QPushButton **stornoButtons[3] = {&StornoBtn1, &StornoBtn2, &StornoBtn3};
    for (int i = 0; i < 3; ++i) {
        *filterLabels[i] =
            label(QStringLiteral("LabelFilter%1").arg(i + 1), filterCaptions[i], QRect(926, rows[i], 55, 24), true);
        (*filterLabels[i])->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        *filterLists[i] = new QComboBox(m_central);
        place(*filterLists[i], QStringLiteral("DBLookupComboBox%1").arg(i + 2), QRect(985, rows[i], 175, 24), true);
        // One handler serves all three lists and is not told which of them changed. QComboBox
        // sends this signal only while it is editable, and then also when the program changes the
        // text, so code that fills or clears a list must expect the handler to run or block the
        // signals.
        connect(*filterLists[i], &QComboBox::editTextChanged, this, [this] { DBLookupComboBox2Change(); });
        *stornoButtons[i] = new QPushButton(QStringLiteral("✖"), m_central);
        place(*stornoButtons[i], QStringLiteral("StornoBtn%1").arg(i + 1), QRect(1168, rows[i], 24, 25), true);
        (*stornoButtons[i])->hide();
    }
    connect(StornoBtn1, &QPushButton::clicked, this, [this] { StornoBtn1Click(); });
    connect(StornoBtn2, &QPushButton::clicked, this, [this] { StornoBtn2Click(); });
    connect(StornoBtn3, &QPushButton::clicked, this, [this] { StornoBtn3Click(); });
    CheckBox1 = new QCheckBox(QStringLiteral("Reklamní"), m_central);
    place(CheckBox1, QStringLiteral("CheckBox1"), QRect(985, 104, 120, 22), true);
    // `toggled` comes with every change of the check mark, including setChecked() from the
    // program; `clicked` would come from the user alone.
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Change(); });

    // Quick search, below the count of the filtered listing.
    LabelHledat = label(QStringLiteral("LabelHledat"), QStringLiteral("Hledat"), QRect(926, 168, 55, 24), true);
    LabelHledat->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    EditHledat = new QLineEdit(m_central);
    EditHledat->setMaxLength(200);
    EditHledat->setPlaceholderText(QStringLiteral("slova z popisu plechovky"));
    EditHledat->setToolTip(QStringLiteral("Najde plechovky, v jejichž údajích se vyskytují všechna napsaná slova\n"
                                          "(značka, varianta, velikost, jazyk, potisk, výroba, kód, osobní ID, šarže,\n"
                                          "poznámka, barva topu, regál a krabice). Na velikosti písmen a diakritice nezáleží."));
    EditHledat->setAccessibleName(LabelHledat->text());
    // Put together from the placeholder and the tool tip, so both must be set before this line; a
    // later change to either does not carry over here.
    EditHledat->setAccessibleDescription(EditHledat->placeholderText() + QStringLiteral(". ") + EditHledat->toolTip());
    place(EditHledat, QStringLiteral("EditHledat"), QRect(985, 168, 175, 24), true);
    StornoBtnHledat = new QPushButton(QStringLiteral("✖"), m_central);
    place(StornoBtnHledat, QStringLiteral("StornoBtnHledat"), QRect(1168, 168, 24, 25), true);
    StornoBtnHledat->hide();
    TimerHledat = new QTimer(this);
    TimerHledat->setObjectName(QStringLiteral("TimerHledat"));
    // Typing puts the search off until there is a pause. Each start() begins the 250 ms again, so
    // three letters typed 100 ms apart give one search, 450 ms after the first letter, instead of
    // three.
    TimerHledat->setSingleShot(true);
    TimerHledat->setInterval(250);
    connect(TimerHledat, &QTimer::timeout, this, [this] { EditHledatChange(); });
    // `textEdited` reports the user's typing only. A setText() or clear() from the program does
    // not start the timer, so such code has to run the search itself if it wants one.
    connect(EditHledat, &QLineEdit::textEdited, this, [this] { TimerHledat->start(); });
    // Enter searches at once.
    connect(EditHledat, &QLineEdit::returnPressed, this, [this] {
        // Without the stop, a timer still running from the last letter would repeat the same
        // search a moment later.
        TimerHledat->stop();
        EditHledatChange();
    });
    connect(StornoBtnHledat, &QPushButton::clicked, this, [this] { StornoBtnHledatClick(); });

    // Statistics list and the date range.
    DBLookupComboBox1 = new QComboBox(m_central);
    place(DBLookupComboBox1, QStringLiteral("DBLookupComboBox1"), QRect(632, 288, 175, 24), true);
    DatumOdLabel = label(QStringLiteral("DatumOdLabel"), QStringLiteral("Datum od"), QRect(985, 8, 60, 24), true);
    DatumDoLabel = label(QStringLiteral("DatumDoLabel"), QStringLiteral("Datum do"), QRect(985, 40, 60, 24), true);
    // The pickers reuse the first two heights of the filter panel, 8 and 40, and cover part of the
    // same space as its lists. The two groups would overlap if a view showed both.
    QDateEdit **pickers[2] = {&DateTimePickerDatvznOd, &DateTimePickerDatvznDo};
    for (int i = 0; i < 2; ++i) {
        *pickers[i] = new QDateEdit(m_central);
        (*pickers[i])->setCalendarPopup(true);
        speakCzech(*pickers[i]);
        (*pickers[i])->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        place(*pickers[i], i == 0 ? QStringLiteral("DateTimePickerDatvznOd") : QStringLiteral("DateTimePickerDatvznDo"),
              QRect(1048, rows[i], 112, 24), true);
    }

    // The time view's chart is made when the time view first shows (timeChart()).

    // Counts: label and value pairs.
    struct Pocet {
        // The number that ties a pair together: it is the index into both arrays below and the
        // ending of both object names, so 9 gives LabelPocet9 and StaticTextPocet9. It must be
        // from 1 to 11 and occur once; a repeated number would overwrite the member pointers of
        // the earlier pair and leave its labels on the window out of reach.
        int k;
        const char *caption;
        QRect label;
        QRect value;
        // Chooses the column beside the grid, which moves with the right edge and has room for
        // captions of two lines; the other pairs keep their place from the left edge.
        bool right;
    };
    // The order of the rows has no effect on the numbering, as each pair is stored by its `k`. In
    // both columns the pairs are 28 pixels apart, so a new pair has to continue that step or the
    // ones below it must be moved.
    const Pocet pocty[] = {
        {9, "Pocet kusů za den", QRect(985, 76, 112, 28), QRect(1100, 76, 90, 22), true},
        {10, "Pocet kusů za měsíc", QRect(985, 104, 112, 28), QRect(1100, 104, 90, 22), true},
        {1, "Pocet kusů ve sbírce", QRect(985, 132, 112, 28), QRect(1100, 132, 90, 22), true},
        {11, "Pocet kusů ve sbírce", QRect(336, 76, 135, 22), QRect(473, 76, 90, 22), false},
        {2, "Počet značek ve sbírce", QRect(336, 104, 135, 22), QRect(473, 104, 90, 22), false},
        {3, "Plechovek 500ml", QRect(336, 132, 135, 22), QRect(473, 132, 90, 22), false},
        {4, "Plechovek 250ml", QRect(336, 160, 135, 22), QRect(473, 160, 90, 22), false},
        {5, "Počet jazyků ve sbírce", QRect(336, 188, 135, 22), QRect(473, 188, 90, 22), false},
        {6, "Počet reklamních", QRect(336, 216, 135, 22), QRect(473, 216, 90, 22), false},
        {7, "Počet energetických", QRect(336, 244, 135, 22), QRect(473, 244, 90, 22), false},
        {8, "Pocet jedinečných kusů", QRect(336, 272, 135, 22), QRect(473, 272, 90, 22), false},
    };
    // Slot 0 is a null filler, so that the index equals the number in the name. It must not be
    // dereferenced, and the loop does not reach it because no `k` is 0.
    QLabel **labels[12] = {nullptr,      &LabelPocet1, &LabelPocet2, &LabelPocet3, &LabelPocet4,  &LabelPocet5,
                           &LabelPocet6, &LabelPocet7, &LabelPocet8, &LabelPocet9, &LabelPocet10, &LabelPocet11};
    QLabel **values[12] = {nullptr,           &StaticTextPocet1, &StaticTextPocet2,  &StaticTextPocet3,
                           &StaticTextPocet4, &StaticTextPocet5, &StaticTextPocet6,  &StaticTextPocet7,
                           &StaticTextPocet8, &StaticTextPocet9, &StaticTextPocet10, &StaticTextPocet11};
    for (const Pocet &p : pocty) {
        *labels[p.k] = label(QStringLiteral("LabelPocet%1").arg(p.k), QString::fromUtf8(p.caption), p.label, p.right);
        if (p.right) {
            // Narrow column beside the values: long captions take two lines.
            (*labels[p.k])->setWordWrap(true);
            (*labels[p.k])->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        *values[p.k] = label(QStringLiteral("StaticTextPocet%1").arg(p.k), QString(), p.value, p.right);
        QFont vf = (*values[p.k])->font();
        vf.setBold(true);
        (*values[p.k])->setFont(vf);
    }
    // Called after the lists, the pickers and the counts have been created, since connecting to a
    // member not yet set would fail. The time chart does not exist at this point.
    connectStatisticsControls();

    // The window may get narrower than the design, which makes the differences in placeControls()
    // negative. At a width of 700 the difference is -500: the grid shrinks from 850 to 350 and the
    // filter lists move from x 985 to 485.
    setMinimumSize(700, 335);
    // This height takes in a menu bar inside the window, so the client area gets less than 400;
    // placeControls() makes up whatever differs from 380.
    resize(DesignWidth, 400);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        // Half the size set above is taken off to centre the window, so the 200 has to change
        // together with the 400. Without a primary screen the system chooses the position.
        move(avail.center() - QPoint(DesignWidth / 2, 200));
    }
}

// Finds a caption by the number in its name. The table is built from the members at each call, so
// it gives what they hold now. Numbers outside 1 to 11 return nullptr, which a caller using a
// computed number has to check.
QLabel *TFormMain::labelPocet(int k) const
{
    QLabel *const l[12] = {nullptr,     LabelPocet1, LabelPocet2, LabelPocet3, LabelPocet4,  LabelPocet5,
                           LabelPocet6, LabelPocet7, LabelPocet8, LabelPocet9, LabelPocet10, LabelPocet11};
    return k >= 1 && k <= 11 ? l[k] : nullptr;
}

// The value beside the caption that labelPocet() returns for the same number, with the same range
// and the same nullptr outside it. Both tables must keep the order used in buildControls(), or a
// count would be written beside the wrong caption.
QLabel *TFormMain::staticTextPocet(int k) const
{
    QLabel *const l[12] = {nullptr,          StaticTextPocet1, StaticTextPocet2,  StaticTextPocet3,
                           StaticTextPocet4, StaticTextPocet5, StaticTextPocet6,  StaticTextPocet7,
                           StaticTextPocet8, StaticTextPocet9, StaticTextPocet10, StaticTextPocet11};
    return k >= 1 && k <= 11 ? l[k] : nullptr;
}

// Sets a date without running the handlers of the picker's signals, as if nobody had touched it.
// The caller must therefore bring up to date whatever depends on the date. The blocker restores
// the earlier signal state when the function ends.
void TFormMain::setPickerDate(QDateEdit *picker, const QDate &date)
{
    const QSignalBlocker block(picker);
    picker->setDate(date);
}

void TFormMain::buildMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    // A menu and the action that opens it are two objects; both get the name, so a search by name
    // finds either type.
    auto menu = [&](const QString &name, const QString &caption) {
        QMenu *m = bar->addMenu(caption);
        m->setObjectName(name);
        m->menuAction()->setObjectName(name);
        return m;
    };
    auto item = [](QMenu *m, const QString &name, const QString &caption) {
        QAction *a = m->addAction(caption);
        a->setObjectName(name);
        return a;
    };

    MenuItem1 = menu(QStringLiteral("MenuItem1"), QStringLiteral("Soubor"));
    MenuItem1_1 = item(MenuItem1, QStringLiteral("MenuItem1_1"), QStringLiteral("Vložit nový..."));
    MenuItem1_2 = item(MenuItem1, QStringLiteral("MenuItem1_2"), QStringLiteral("Upravit"));
    MenuItem1_3 = item(MenuItem1, QStringLiteral("MenuItem1_3"), QStringLiteral("Smazat"));
    MenuItem1->addSeparator();
    MenuItemKontrola = item(MenuItem1, QStringLiteral("MenuItemKontrola"), QStringLiteral("Kontrola katalogu..."));
    connect(MenuItemKontrola, &QAction::triggered, this, [this] { MenuItemKontrolaClick(); });
    MenuItemImportovat = item(MenuItem1, QStringLiteral("MenuItemImportovat"), QStringLiteral("Importovat složku scanů..."));
    connect(MenuItemImportovat, &QAction::triggered, this, [this] { ImportovatClick(); });
    MenuItemZalohovat = item(MenuItem1, QStringLiteral("MenuItemZalohovat"), QStringLiteral("Zálohovat katalog..."));
    MenuItemObnovit = item(MenuItem1, QStringLiteral("MenuItemObnovit"), QStringLiteral("Obnovit ze zálohy..."));
    MenuItemExportovat = item(MenuItem1, QStringLiteral("MenuItemExportovat"), QStringLiteral("Exportovat seznam..."));
    connect(MenuItemZalohovat, &QAction::triggered, this, [this] { ZalohovatClick(); });
    connect(MenuItemObnovit, &QAction::triggered, this, [this] { ObnovitClick(); });
    connect(MenuItemExportovat, &QAction::triggered, this, [this] { ExportovatClick(); });
    MenuItemVymenitelne = item(MenuItem1, QStringLiteral("MenuItemVymenitelne"), QStringLiteral("Exportovat vyměnitelné..."));
    MenuItemTisknoutVymenitelne =
        item(MenuItem1, QStringLiteral("MenuItemTisknoutVymenitelne"), QStringLiteral("Tisknout vyměnitelné..."));
    connect(MenuItemVymenitelne, &QAction::triggered, this, [this] { ExportovatVymenitelneClick(); });
    connect(MenuItemTisknoutVymenitelne, &QAction::triggered, this, [this] { TisknoutVymenitelneClick(); });
    MenuItem1->addSeparator();
    MenuItem1_4 = item(MenuItem1, QStringLiteral("MenuItem1_4"), QStringLiteral("Konec"));
    // These two need a selected record and there is none at the start. They run the same handlers
    // as the buttons beside the grid, so a change to editing or deleting applies to both ways in.
    MenuItem1_2->setEnabled(false);
    MenuItem1_3->setEnabled(false);
    connect(MenuItem1_1, &QAction::triggered, this, [this] { MenuItem1_1Click(); });
    connect(MenuItem1_2, &QAction::triggered, this, [this] { EditBtnMainClick(); });
    connect(MenuItem1_3, &QAction::triggered, this, [this] { DeleteBtnMainClick(); });
    connect(MenuItem1_4, &QAction::triggered, this, [this] { MenuItem1_4Click(); });

    MenuItem2 = menu(QStringLiteral("MenuItem2"), QStringLiteral("Zobrazit"));
    MenuItem2_1 = item(MenuItem2, QStringLiteral("MenuItem2_1"), QStringLiteral("Celá sbírka"));
    MenuItem2_2 = item(MenuItem2, QStringLiteral("MenuItem2_2"), QStringLiteral("Třídit sbírku"));
    MenuItem2_3 = item(MenuItem2, QStringLiteral("MenuItem2_3"), QStringLiteral("Vyměnitelné"));
    MenuItem2->addSeparator();
    MenuItem2_4 = MenuItem2->addMenu(QStringLiteral("Viditelné sloupce"));
    MenuItem2_4->setObjectName(QStringLiteral("MenuItem2_4"));
    MenuItem2_4->menuAction()->setObjectName(QStringLiteral("MenuItem2_4"));
    connect(MenuItem2_1, &QAction::triggered, this, [this] { MenuItem2_1Click(); });
    connect(MenuItem2_2, &QAction::triggered, this, [this] { MenuItem2_2Click(); });
    connect(MenuItem2_3, &QAction::triggered, this, [this] { MenuItem2_3Click(); });
    // `k` counts from 1, as in the object names, while the column table and the item array count
    // from 0: k = 1 uses entry 0. The handler captures `k` by value because it runs long after the
    // loop has ended.
    for (int k = 1; k <= ColumnCount; ++k) {
        QAction *a =
            item(MenuItem2_4, QStringLiteral("MenuItem2_4_%1").arg(k), QString::fromUtf8(gridColumns()[k - 1].menuCaption));
        // A checkable action flips its mark before `triggered` is sent, so MenuItem2_4Click()
        // already finds the new state. Setting the mark with setChecked() does not send
        // `triggered`, so marks can be set from the program without running the handler.
        a->setCheckable(true);
        MenuItem2_4_items[k - 1] = a;
        connect(a, &QAction::triggered, this, [this, k] { MenuItem2_4Click(k); });
    }

    MenuItem3 = menu(QStringLiteral("MenuItem3"), QStringLiteral("Statistika"));
    // Items appear in the order they are added, not by the numbers in their names: "Komplet" and
    // "Časová" stand at the top of this menu.
    MenuItem3_3 = item(MenuItem3, QStringLiteral("MenuItem3_3"), QStringLiteral("Komplet"));
    MenuItem3_4 = item(MenuItem3, QStringLiteral("MenuItem3_4"), QStringLiteral("Časová"));
    MenuItem3_1 = item(MenuItem3, QStringLiteral("MenuItem3_1"), QStringLiteral("Značky"));
    MenuItem3_2 = item(MenuItem3, QStringLiteral("MenuItem3_2"), QStringLiteral("Velikosti"));
    MenuItem3_1->setVisible(false);
    MenuItem3_2->setVisible(false);
    connect(MenuItem3_1, &QAction::triggered, this, [this] { MenuItem3_1Click(); });
    connect(MenuItem3_2, &QAction::triggered, this, [this] { MenuItem3_2Click(); });
    connect(MenuItem3_3, &QAction::triggered, this, [this] { MenuItem3_3Click(); });
    connect(MenuItem3_4, &QAction::triggered, this, [this] { MenuItem3_4Click(); });
    MenuItemGrafy = item(MenuItem3, QStringLiteral("MenuItemGrafy"), QStringLiteral("Grafy"));
    connect(MenuItemGrafy, &QAction::triggered, this, [this] { MenuItemGrafyClick(); });

    MenuItem4 = menu(QStringLiteral("MenuItem4"), QStringLiteral("Pomoc"));
    MenuItem4_1 = item(MenuItem4, QStringLiteral("MenuItem4_1"), QStringLiteral("Nápověda"));
    MenuItem4_2 = item(MenuItem4, QStringLiteral("MenuItem4_2"), QStringLiteral("O aplikaci"));
    connect(MenuItem4_1, &QAction::triggered, this, [this] { MenuItem4_1Click(); });
    connect(MenuItem4_2, &QAction::triggered, this, [this] { MenuItem4_2Click(); });

    // Keys of the items a collector uses often; the menus show them.
    const std::pair<QAction *, QKeySequence> keys[] = {
        {MenuItem1_1, QKeySequence::New},
        {MenuItem1_4, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {MenuItem2_1, QKeySequence(Qt::CTRL | Qt::Key_1)},
        {MenuItem2_2, QKeySequence(Qt::CTRL | Qt::Key_2)},
        {MenuItem2_3, QKeySequence(Qt::CTRL | Qt::Key_3)},
        {MenuItem3_3, QKeySequence(Qt::CTRL | Qt::Key_4)},
        {MenuItem3_4, QKeySequence(Qt::CTRL | Qt::Key_5)},
        {MenuItemGrafy, QKeySequence(Qt::CTRL | Qt::Key_6)},
        {MenuItem4_1, QKeySequence::HelpContents},
    };
    // The array copies the action pointers, so it has to follow the creation of all the items. A
    // key must not be given to two active actions of the window, F5 and Ctrl+F from
    // buildShortcuts() included: Qt treats such a key as ambiguous and triggers neither.
    for (const auto &[action, key] : keys)
        action->setShortcut(key);
}

// Works from the designed rectangles, not from the current ones, so repeated calls give the same
// result and rounding or earlier moves do not add up. For a client area of 1300 by 450 the
// differences are 100 and 70: the grid becomes 950 by 435, the edit button moves from x 864 to
// 964, and the preview from (985, 223) to (1085, 293).
void TFormMain::placeControls()
{
    const int dw = m_central->width() - DesignWidth;
    const int dh = m_central->height() - DesignHeight;
    for (const Anchored &a : m_anchored) {
        QRect r = a.design;
        if (a.stretch) {
            r.setWidth(r.width() + dw);
            r.setHeight(r.height() + dh);
        } else {
            if (a.right)
                r.moveLeft(r.left() + dw);
            if (a.bottom)
                r.moveTop(r.top() + dh);
        }
        // setGeometry keeps the widget within its minimum and maximum size.
        a.widget->setGeometry(r);
    }
    // The time view shares the grid's place between the grid and its chart
    // (the column beside the grid holds the figures and the preview).
    if (GrafCasovy && !GrafCasovy->isHidden()) {
        // Read after the loop, which has just given the grid its full height again; otherwise each
        // call would cut the chart's share from a grid already shortened.
        const QRect g = DBGridMain->geometry();
        // What the chart may take once the grid has its minimum height and the gap of 4 pixels.
        // This limit outranks the 140 below, and a negative result ends as a chart of height 0.
        const int room = g.height() - DBGridMain->minimumHeight() - 4;
        // Half the grid's height, held between 140 and 280. With the height 365 and enough room
        // the chart gets 182 and the grid keeps 365 - 186 = 179.
        const int chartHeight = std::max(0, std::min(std::clamp(g.height() / 2, 140, 280), room));
        DBGridMain->setGeometry(g.adjusted(0, 0, 0, -(chartHeight + 4)));
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. In the same
        // example, with the top at 8, the grid ends at row 186 and the chart starts at 191, which
        // leaves the 4 free rows between them.
        GrafCasovy->setGeometry(QRect(g.left(), g.bottom() + 1 - chartHeight, g.width(), chartHeight));
    }
}

// Sees the events of the client area, the grid and the preview before they do. Returning true ends
// an event here; events not dealt with go on to QMainWindow. The casts rely on the event type
// having been tested first.
bool TFormMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_central && event->type() == QEvent::Resize) {
        placeControls();
    } else if (watched == DBGridMain && event->type() == QEvent::ShowToParent) {
        // The event comes when the grid itself is shown in its parent, which is the first moment
        // the header's captions are needed. Showing the header again on later occasions changes
        // nothing.
        DBGridMain->horizontalHeader()->show();
    } else if (watched == DBGridMain && event->type() == QEvent::KeyPress) {
        // A key that DBGridMainKeyDown() reports as handled does not reach the table, so its
        // built-in action for that key does not follow; other keys work as usual.
        if (DBGridMainKeyDown(static_cast<QKeyEvent *>(event)))
            return true;
    } else if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) {
        // Only the left button opens the full-size scan.
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        Image1Click();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Gives the chart, creating it at the first call, so the result is not null. Code that must not
// create it, such as placeControls(), tests the member GrafCasovy instead.
QChartView *TFormMain::timeChart()
{
    // Made on first use: a chart view and its scene cost the start of the
    // program time and memory, and most sessions never open the time view.
    // placeControls gives it the lower part of the grid's place.
    if (!GrafCasovy) {
        // The client area owns the chart and deletes it. The chart is not entered in m_anchored,
        // because its place depends on the grid's and is worked out separately.
        GrafCasovy = ChartViews::newView(m_central, QStringLiteral("GrafCasovy"));
        // While it is hidden, placeControls() leaves the grid its full height. Showing or hiding
        // the chart does not resize the client area, so whoever does it must also call
        // placeControls() for the grid to give up or regain the space.
        GrafCasovy->hide();
    }
    return GrafCasovy;
}
