// The editor's controls: where each one sits, its name, hint and limits,
// and which handler each one runs.

#include "editor/formnovyzaznam.h"

#include "widgets/czech.h"
#include "widgets/radiogroup.h"

#include <QAction>
#include <QKeySequence>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

namespace {
// The boxes take the texts the scan-name decoder fits them to.
constexpr int kNoteLimit = ScanTextLimits::poznamka;

// Geometry of the two columns.
constexpr int kLeftX = 12;
// The column's widths must add up to less than kRightX: the drop-downs start at 12 + 88 = 100 and
// end at 250, and a row's four button places run from 254 to 356, which leaves 16 pixels before
// 372.
constexpr int kLabelW = 88;
constexpr int kComboX = kLeftX + kLabelW;
constexpr int kComboW = 150;
constexpr int kRowH = 30;
constexpr int kBtn = 24;
constexpr int kRightX = 372;
constexpr int kRightW = 316;

// Gives the control its object name and hands the same pointer back with its own type, so that
// creating, naming and storing a control fit in one expression. The name is read as Latin-1, so it
// must not hold Czech letters.
template <typename W>
W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

QLabel *makeLabel(QWidget *parent, const QString &text, int x, int y, int w = kLabelW, int h = 24)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(x, y, w, h);
    return l;
}

// Builds a one-line text box whose hint serves both as placeholder and as tooltip, so that it can
// still be read once the box holds text.
QLineEdit *makeEdit(QWidget *parent, const char *name, const QString &hint, int maxLength, const QRect &geometry)
{
    auto *e = named(new QLineEdit(parent), name);
    e->setPlaceholderText(hint);
    e->setToolTip(hint);
    e->setMaxLength(maxLength);
    e->setGeometry(geometry);
    // The length limit counts UTF-16 units and may cut a character made of
    // two (emoji) in half; the half that is left is dropped, so that the box
    // never holds a text that cannot be stored as shown.
    QObject::connect(e, &QLineEdit::textChanged, e, [e](const QString &t) {
        // setText emits textChanged again, so this handler runs a second time inside itself and
        // stops there, as the text no longer ends in half a character. With a limit of 10, nine
        // letters and an emoji would be cut after the emoji's first unit; the box then keeps the
        // nine letters.
        if (!t.isEmpty() && t.back().isHighSurrogate())
            e->setText(t.chopped(1));
    });
    return e;
}

QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption, const QRect &geometry)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(geometry);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a text box
    // would then press one of them. Enter in a lookup entry box has to run that row's ✔ and
    // nothing else.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// Tab goes through the controls as a reader goes through the window: the
// left column from top to bottom, then the right one, each row from left
// to right. Controls made in another order (the dates, the location boxes,
// the buttons of a lookup row) would otherwise be visited out of place.
void followLayoutInTabOrder(QWidget *page)
{
    // One place where Tab halts; the fields are compared in the order column, y, x.
    struct Stop {
        QWidget *w;
        int column, y, x;
    };
    QList<Stop> stops;
    // The window test leaves out children that are windows of their own, such as the popup of a
    // drop-down. The bit test accepts the wider policies too, since strong and wheel focus both
    // contain TabFocus.
    auto takesTab = [page](QWidget *w) { return w->window() == page->window() && (w->focusPolicy() & Qt::TabFocus); };
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (!takesTab(w))
            continue;
        // The parts of a compound control (the text box of a date picker)
        // go with it.
        bool part = false;
        // Looks at all ancestors below the page, not just the direct parent, because the inner
        // widget of a compound control may lie several levels down. The page itself is not tested.
        for (QWidget *p = w->parentWidget(); p && p != page; p = p->parentWidget())
            part = part || takesTab(p);
        if (part)
            continue;
        // A nested control's own x and y count from its parent, so they are converted to page
        // coordinates before controls of different parents are compared.
        const QPoint at = w->mapTo(page, QPoint(0, 0));
        // The border between the columns is 372 - 24 = 348. A row's 🗑 button starts at 332 and
        // counts as left, and the right column's controls start at 372 or beyond. A left control
        // placed at 348 or further would be visited among the right ones.
        stops.append({w, at.x() >= kRightX - kBtn ? 1 : 0, at.y(), at.x()});
    }
    // Several controls share one position: a drop-down and its entry box, ➕ and ✖, a "+" and its
    // date picker, the shelf and box ID boxes. The stable sort keeps such pairs in the order they
    // were found, so the result does not vary.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const Stop &a, const Stop &b) { return std::tie(a.column, a.y, a.x) < std::tie(b.column, b.y, b.x); });
    // The chain is linked pair by pair from the front, as setTabOrder needs it. Hidden controls
    // are linked as well; Qt passes over them while they are hidden, so the order need not be
    // rebuilt when a row opens or the location boxes change.
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1].w, stops[i].w);
}
}

// ---------------------------------------------------------------- window

void TFormNovyZaznam::buildWindow()
{
    // From here on isBuilt() answers true, although the controls below are still null until their
    // lines have run.
    m_built = true;
    setWindowTitle(QStringLiteral("Vložení nového záznamu"));
    // This replaces the whole set of flags, so a button not listed, such as maximize, is absent.
    // It has to happen before the window is shown, because changing the flags hides a visible
    // window.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // The controls have fixed positions, so the window must not be resized. The right column ends
    // at 372 + 316 = 688, 12 pixels from the edge, and the place of PostBtn repeats both of these
    // numbers.
    setFixedSize(700, 600);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Menu.
    MainMenu = named(new QMenuBar(this), "MainMenu");
    // The layout keeps the menu bar's height free above the page, so the y values below count from
    // the bottom of the menu bar and not from the top of the window.
    layout->setMenuBar(MainMenu);
    QMenu *soubor = MainMenu->addMenu(QStringLiteral("Soubor"));
    soubor->setObjectName(QStringLiteral("MenuItem1"));
    MenuItem1_1 = named(soubor->addAction(QStringLiteral("Načti ze souboru...")), "MenuItem1_1");
    soubor->addSeparator();
    MenuItem1_2 = named(soubor->addAction(QStringLiteral("Editační režim")), "MenuItem1_2");
    // A checkable action changes its tick before it emits triggered, so MenuItem1_2Click already
    // finds the new state.
    MenuItem1_2->setCheckable(true);
    MenuItem2 = named(MainMenu->addAction(QStringLiteral("Nápověda")), "MenuItem2");
    connect(MenuItem1_1, &QAction::triggered, this, [this] { OpenFromFileBtnClick(); });
    connect(MenuItem1_2, &QAction::triggered, this, [this] { MenuItem1_2Click(); });
    connect(MenuItem2, &QAction::triggered, this, [this] { MenuItem2Click(); });

    // It must exist before the rows are built, because buildLookupRow connects the ✖ buttons to
    // it.
    ACstorno = named(new QAction(QStringLiteral("✖"), this), "ACstorno");
    addAction(ACstorno);
    connect(ACstorno, &QAction::triggered, this, [this] { ACstornoExecute(); });

    auto *page = named(new QWidget(this), "EditorPage");
    layout->addWidget(page);

    QFont bold = font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 1);
    auto *heading1 = makeLabel(page, QStringLiteral("Povinné údaje"), kLeftX, 6, 340);
    heading1->setFont(bold);
    auto *heading2 = makeLabel(page, QStringLiteral("Volitelné údaje"), kRightX, 6, kRightW);
    heading2->setFont(bold);

    // ---- left column: the lookup rows ----
    // Display order: brand, size, variant, language, print, production, code.
    const int order[] = {RowZnacky, RowVelikosti, RowVarianty, RowJazyky, RowPotisky, RowVyroba, RowKody};
    // The seven rows take y = 36, 66 and so on to 216, and leave y at 246 for the personal ID.
    // Whatever follows in this column is placed from the running y, so a further row would push it
    // all down.
    int y = 36;
    for (int row : order) {
        buildLookupRow(page, row, y);
        y += kRowH;
    }
    // These members are second names for the widgets held in m_combo, not further controls, and
    // can be set only after the loop has made the rows. Their numbers part from the row numbers
    // after row 4, so the row constants are used to pair them.
    DBLookupComboBox1 = m_combo[RowZnacky];
    DBLookupComboBox2 = m_combo[RowVelikosti];
    DBLookupComboBox3 = m_combo[RowVarianty];
    DBLookupComboBox4 = m_combo[RowJazyky];
    DBLookupComboBox6 = m_combo[RowPotisky];
    DBLookupComboBox7 = m_combo[RowVyroba];
    DBLookupComboBox8 = m_combo[RowKody];
    LabelKod = m_label[RowKody];
    // buildLookupRow leaves its captions without an object name; this one gets its name here
    // because it is also a member.
    LabelKod->setObjectName(QStringLiteral("LabelKod"));

    // Personal ID.
    makeLabel(page, QStringLiteral("Osobní ID"), kLeftX, y, kLabelW);
    EditosobniID = makeEdit(page, "EditosobniID", QStringLiteral("Zadej osobni ID"), ScanTextLimits::osobniID,
                            QRect(kComboX, y, kComboW, kBtn));
    y += kRowH + 4;

    // Energy drink and full/empty.
    EnergyRadio =
        named(new RadioGroup(QStringLiteral("Energy drink"), {QStringLiteral("jiné"), QStringLiteral("energy")}, 2, page),
              "EnergyRadio");
    // The two groups stand side by side and span the column: 12 to 176 and, after a gap of 12, 188
    // to 352.
    EnergyRadio->setGeometry(kLeftX, y, 164, 48);
    OpenRadio =
        named(new RadioGroup(QStringLiteral("Stav"), {QStringLiteral("plná"), QStringLiteral("prázdná")}, 2, page), "OpenRadio");
    OpenRadio->setGeometry(kLeftX + 176, y, 164, 48);
    y += 58;

    // The scan.
    makeLabel(page, QStringLiteral("Scan plechovky"), kLeftX, y, 180);
    y += 22;
    Image1 = named(new QLabel(page), "Image1");
    Image1->setGeometry(kLeftX, y, 180, 100);
    // The picture is stretched to fill the 180 x 100 label, whatever its proportions.
    Image1->setScaledContents(true);
    Image1->setFrameShape(QFrame::Box);
    Image1->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so the mouse events reach the editor through eventFilter.
    Image1->installEventFilter(this);
    OpenFileBtn =
        makeButton(page, QStringLiteral("OpenFileBtn"), QStringLiteral("Načti scan..."), QRect(kLeftX + 192, y, 148, 30));
    OpenFromFileBtn = makeButton(page, QStringLiteral("OpenFromFileBtn"), QStringLiteral("Načti ze souboru..."),
                                 QRect(kLeftX + 192, y + 38, 148, 30));
    connect(OpenFileBtn, &QPushButton::clicked, this, [this] { OpenFileBtnClick(); });
    connect(OpenFromFileBtn, &QPushButton::clicked, this, [this] { OpenFromFileBtnClick(); });

    // ---- right column ----
    int r = 36;
    makeLabel(page, QStringLiteral("Šarže"), kRightX, r, 90);
    EditSarze = makeEdit(page, "EditSarze", QStringLiteral("Zadej šarži"), ScanTextLimits::sarze,
                         QRect(kRightX + 90, r, kRightW - 90, kBtn));
    r += kRowH;
    makeLabel(page, QStringLiteral("Poznámka"), kRightX, r, 90);
    Poznamka = named(new QPlainTextEdit(page), "Poznamka");
    Poznamka->setGeometry(kRightX + 90, r, kRightW - 90, 46);
    // The number in this text is written by hand and does not follow kNoteLimit; change the two
    // together.
    Poznamka->setToolTip(QStringLiteral("Nejvýše 100 znaků"));
    connect(Poznamka, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = Poznamka->toPlainText();
        // QPlainTextEdit has no length limit of its own, so the note is cut after the change. The
        // text is longer than the limit here, so the index kNoteLimit - 1 exists. At a limit of
        // 100, an emoji whose first unit is the 100th leaves 99 units. setPlainText runs this
        // handler once more, which then finds nothing to cut.
        if (t.size() > kNoteLimit) {
            // Never half of a character made of two UTF-16 units (emoji).
            Poznamka->setPlainText(t.left(t.at(kNoteLimit - 1).isHighSurrogate() ? kNoteLimit - 1 : kNoteLimit));
            // setPlainText puts the cursor back at the start, and further typing would go in
            // before the note.
            Poznamka->moveCursor(QTextCursor::End);
        }
    });
    r += 52;
    makeLabel(page, QStringLiteral("Barva topu"), kRightX, r, 90);
    BarvaTopuEdit = makeEdit(page, "BarvaTopuEdit", QStringLiteral("Zadej barvu topu"), ScanTextLimits::barvatopu,
                             QRect(kRightX + 90, r, kRightW - 90, kBtn));
    r += kRowH + 2;

    // Dates: the label, the "+" button and, drawn above it, the picker.
    const int half = (kRightW - 12) / 2;
    // Each date takes half the column: half is (316 - 12) / 2 = 152, so the second one starts at
    // 372 + 164 = 536 and ends at 688.
    DatVyr = named(makeLabel(page, QStringLiteral("Datum výroby"), kRightX, r, half, 20), "DatVyr");
    DatSpo = named(makeLabel(page, QStringLiteral("Datum spotřeby"), kRightX + half + 12, r, half, 20), "DatSpo");
    DatVyr->setToolTip(QStringLiteral("Dvojklik datum smaže"));
    DatSpo->setToolTip(QStringLiteral("Dvojklik datum smaže"));
    // As with the picture, a label reports no double click by signal, so eventFilter has to catch
    // it.
    DatVyr->installEventFilter(this);
    DatSpo->installEventFilter(this);
    r += 20;
    AddBtn8 = makeButton(page, QStringLiteral("AddBtn8"), QStringLiteral("+"), QRect(kRightX, r, kBtn, kBtn));
    AddBtn9 = makeButton(page, QStringLiteral("AddBtn9"), QStringLiteral("+"), QRect(kRightX + half + 12, r, kBtn, kBtn));
    AddBtn8->setToolTip(QStringLiteral("Zadat datum výroby"));
    AddBtn9->setToolTip(QStringLiteral("Zadat datum spotřeby"));
    connect(AddBtn8, &QPushButton::clicked, this, [this] { AddBtn8Click(); });
    connect(AddBtn9, &QPushButton::clicked, this, [this] { AddBtn9Click(); });
    // r is captured by reference and read at the time of the call, so both pickers must be made
    // before r moves on; they then lie on the line of the "+" buttons.
    auto makePicker = [&](const char *name, int x) {
        auto *p = named(new QDateEdit(page), name);
        p->setCalendarPopup(true);
        speakCzech(p);
        p->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        // With this minimum the picker cannot show an unset date. Whether a date is set is
        // therefore kept apart from it, in DATVYRCHANGE and DATSPOCHANGE.
        p->setMinimumDate(NullDate::dayZero().addDays(1));   // the first day that counts as set
        p->setGeometry(x, r, half, kBtn);
        // The picker starts at the same point as its "+" button and covers it while visible; the
        // button can be reached only while the picker is hidden.
        p->raise();
        return p;
    };
    DateTimePickerDatvyr = makePicker("DateTimePickerDatvyr", kRightX);
    DateTimePickerDatspo = makePicker("DateTimePickerDatspo", kRightX + half + 12);
    // Only the user's changes count: the program sets dates with signals blocked.
    connect(DateTimePickerDatvyr, &QDateEdit::dateChanged, this, [this](const QDate &d) { DateTimePickerDatvyrChange(d); });
    connect(DateTimePickerDatspo, &QDateEdit::dateChanged, this, [this](const QDate &d) { DateTimePickerDatspoChange(d); });
    r += kRowH + 4;

    ReklamaRadio =
        named(new RadioGroup(QStringLiteral("Reklama"), {QStringLiteral("normal"), QStringLiteral("reklamní")}, 4, page),
              "ReklamaRadio");
    ReklamaRadio->setGeometry(kRightX, r, kRightW, 46);
    r += 50;
    // The click handlers receive an option's index and not its text, so the order of the texts in
    // these groups carries meaning: moving or inserting one changes what the later indexes stand
    // for.
    PoskozeniRadio = named(
        new RadioGroup(QStringLiteral("Poškození"),
                       {QStringLiteral("žádné"), QStringLiteral("mírné"), QStringLiteral("znatelné"), QStringLiteral("fatální")},
                       4, page),
        "PoskozeniRadio");
    PoskozeniRadio->setGeometry(kRightX, r, kRightW, 46);
    r += 50;
    TopBotRadio = named(new RadioGroup(QStringLiteral("Místo otevření"),
                                       {QStringLiteral("neuvedeno"), QStringLiteral("nahoře"), QStringLiteral("dole")}, 4, page),
                        "TopBotRadio");
    TopBotRadio->setGeometry(kRightX, r, kRightW, 46);
    r += 50;
    LokaceRadio = named(new RadioGroup(QStringLiteral("Lokace"),
                                       {QStringLiteral("neuvedeno"), QStringLiteral("regál"), QStringLiteral("box")}, 4, page),
                        "LokaceRadio");
    LokaceRadio->setGeometry(kRightX, r, kRightW, 46);
    r += 52;

    // Location boxes: shelf, row, column; box id and position at the places of the first two.
    const int third = (kRightW - 16) / 3;
    // The three places are (316 - 16) / 3 = 100 wide with gaps of 8, so they start at 372, 480 and
    // 588, and the last ends at 688.
    auto locX = [&](int i) { return kRightX + i * (third + 8); };
    RegalLabel = named(makeLabel(page, QStringLiteral("Regál"), locX(0), r, third, 18), "RegalLabel");
    RadekLabel = named(makeLabel(page, QStringLiteral("Řádek"), locX(1), r, third, 18), "RadekLabel");
    SloupecLabel = named(makeLabel(page, QStringLiteral("Sloupec"), locX(2), r, third, 18), "SloupecLabel");
    // From here on captions and boxes are laid over those of the shelf and row, at locX(0) and
    // locX(1). The two sets must not be visible together, and nothing here hides either of them.
    BoxIDLabel = named(makeLabel(page, QStringLiteral("Box ID"), locX(0), r, third, 18), "BoxIDLabel");
    boxPoziceLabel = named(makeLabel(page, QStringLiteral("Pozice v boxu"), locX(1), r, third, 18), "boxPoziceLabel");
    r += 18;
    RegalEdit = makeEdit(page, "RegalEdit", QStringLiteral("Zadej číslo regálu"), ScanTextLimits::location,
                         QRect(locX(0), r, third, kBtn));
    RadekEdit = makeEdit(page, "RadekEdit", QStringLiteral("Zadej číslo řádku"), ScanTextLimits::location,
                         QRect(locX(1), r, third, kBtn));
    SloupecEdit = makeEdit(page, "SloupecEdit", QStringLiteral("Zadej číslo sloupce"), ScanTextLimits::location,
                           QRect(locX(2), r, third, kBtn));
    BoxIDEdit =
        makeEdit(page, "BoxIDEdit", QStringLiteral("Zadej ID boxu"), ScanTextLimits::location, QRect(locX(0), r, third, kBtn));
    boxPoziceEdit = makeEdit(page, "boxPoziceEdit", QStringLiteral("Zadej pozici v boxu"), ScanTextLimits::location,
                             QRect(locX(1), r, third, kBtn));
    r += kRowH + 4;

    DatvznCheckbox = named(new QCheckBox(QStringLiteral("Neuvádět v časových statistikách"), page), "DatvznCheckbox");
    DatvznCheckbox->setGeometry(kRightX, r, kRightW, 24);

    // The button covers x from 558 to 688, in line with the right column's edge, and y from 526 to
    // 562 on the page. The column above it ends with the check box at 458 + 24 = 482.
    PostBtn =
        makeButton(page, QStringLiteral("PostBtn"), QStringLiteral("Uložit"), QRect(700 - 12 - 130, 600 - 26 - 12 - 36, 130, 36));
    QFont postFont = PostBtn->font();
    postFont.setBold(true);
    PostBtn->setFont(postFont);
    // The shortcut has to follow the caption: setText on a button replaces its shortcut with the
    // one the new text defines, or with none. Code that changes the caption later must set it
    // again.
    PostBtn->setShortcut(QKeySequence::Save);
    // The key is spelled as the platform writes it, for example "Uložit (Ctrl+S)" on Windows.
    PostBtn->setToolTip(QStringLiteral("Uložit (%1)").arg(QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText)));
    connect(PostBtn, &QPushButton::clicked, this, [this] { PostBtnClick(); });

    // The groups are connected once all the controls exist, so a handler that touches other
    // controls cannot run while some of them are still null.
    connect(EnergyRadio, &RadioGroup::itemIndexChanged, this, [this](int i) { EnergyRadioClick(i); });
    connect(ReklamaRadio, &RadioGroup::itemIndexChanged, this, [this](int i) { ReklamaRadioClick(i); });
    connect(PoskozeniRadio, &RadioGroup::itemIndexChanged, this, [this](int i) { PoskozeniRadioClick(i); });
    connect(TopBotRadio, &RadioGroup::itemIndexChanged, this, [this](int i) { TopBotRadioClick(i); });
    connect(OpenRadio, &RadioGroup::itemIndexChanged, this, [this](int i) { OpenRadioClick(i); });
    connect(LokaceRadio, &RadioGroup::itemIndexChanged, this, [this](int i) { LokaceRadioClick(i); });
    // toggled, unlike clicked, is also emitted when the program changes the tick, so the handler
    // runs then too unless signals are blocked.
    connect(DatvznCheckbox, &QCheckBox::toggled, this, [this](bool on) { DatvznCheckboxChange(on); });

    // This orders just the controls that exist now, so it stays the last step; a control created
    // after it would be left out of the order.
    followLayoutInTabOrder(page);
}

// Makes the controls of both states of a row, closed (drop-down, ➕) and open (entry box, ✖), in
// the same places and files them under the row's number. The row must be 1..7, as it indexes the
// arrays. The handlers get the number through their lambdas, so one implementation serves all the
// rows. Nothing is hidden here.
void TFormNovyZaznam::buildLookupRow(QWidget *page, int row, int y)
{
    const LookupRowInfo &info = lookupRow(row);
    const QString n = QString::number(row);
    m_label[row] = makeLabel(page, QString::fromUtf8(info.label), kLeftX, y, kLabelW);

    auto *combo = new QComboBox(page);
    // The name comes from the row's table entry because it cannot be composed from the row number:
    // row 5 has DBLookupComboBox6.
    combo->setObjectName(QLatin1String(info.comboName));
    combo->setGeometry(kComboX, y, kComboW, kBtn);
    // Qt shows this hint while nothing is selected, so a row without a value tells what to choose.
    combo->setPlaceholderText(QString::fromUtf8(info.comboHint));
    combo->setToolTip(QString::fromUtf8(info.comboHint));
    combo->setMaxVisibleItems(20);
    // Only the user's choice runs the change handling; the program selects silently.
    connect(combo, &QComboBox::activated, this, [this, row] { DBLookupComboBoxChange(row); });
    m_combo[row] = combo;

    // The bytes from qPrintable last until this statement ends, which is enough, as setting the
    // object name makes a copy.
    auto *edit = makeEdit(page, qPrintable(QStringLiteral("Edit") + n), QString::fromUtf8(info.editHint), info.maxLength,
                          QRect(kComboX, y, kComboW, kBtn));
    connect(edit, &QLineEdit::returnPressed, this, [this, row] { OkBtnClick(row); });
    m_edit[row] = edit;

    // The button places are 26 pixels apart: 254 for ➕ and ✖, 280 for ✔, 306 for ✎ and 332 for 🗑.
    const int bx = kComboX + kComboW + 4;
    m_add[row] = makeButton(page, QStringLiteral("AddBtn") + n, QStringLiteral("➕"), QRect(bx, y, kBtn, kBtn));
    m_add[row]->setToolTip(QStringLiteral("Přidat do seznamu"));
    m_storno[row] = makeButton(page, QStringLiteral("StornoBtn") + n, QStringLiteral("✖"), QRect(bx, y, kBtn, kBtn));
    m_storno[row]->setToolTip(QStringLiteral("Zrušit"));
    m_ok[row] = makeButton(page, QStringLiteral("OkBtn") + n, QStringLiteral("✔"), QRect(bx + kBtn + 2, y, kBtn, kBtn));
    m_ok[row]->setToolTip(QStringLiteral("Potvrdit"));
    m_editBtn[row] =
        makeButton(page, QStringLiteral("EditBtn") + n, QStringLiteral("✎"), QRect(bx + 2 * (kBtn + 2), y, kBtn, kBtn));
    m_editBtn[row]->setToolTip(QStringLiteral("Přejmenovat vybranou hodnotu"));
    QFont underlined = m_editBtn[row]->font();
    underlined.setUnderline(true);
    m_editBtn[row]->setFont(underlined);
    m_delete[row] =
        makeButton(page, QStringLiteral("DeleteBtn") + n, QStringLiteral("🗑"), QRect(bx + 3 * (kBtn + 2), y, kBtn, kBtn));
    m_delete[row]->setToolTip(QStringLiteral("Odstranit vybranou hodnotu"));
    // While a row is open its entry box covers the drop-down and ✖ covers ➕.
    edit->raise();
    m_storno[row]->raise();

    connect(m_add[row], &QPushButton::clicked, this, [this, row] { AddBtnClick(row); });
    // The click goes to the shared action and carries no row number, so a ✖ closes all the open
    // rows and not just its own.
    connect(m_storno[row], &QPushButton::clicked, ACstorno, &QAction::trigger);
    connect(m_ok[row], &QPushButton::clicked, this, [this, row] { OkBtnClick(row); });
    connect(m_editBtn[row], &QPushButton::clicked, this, [this, row] { EditBtnClick(row); });
    connect(m_delete[row], &QPushButton::clicked, this, [this, row] { DeleteBtnClick(row); });
}
