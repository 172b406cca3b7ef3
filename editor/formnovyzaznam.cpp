#include "editor/formnovyzaznam.h"

#include "browser/formcelyobraz.h"
#include "catalogue/clock.h"
#include "catalogue/database.h"
#include "catalogue/dialogs.h"
#include "catalogue/errors.h"
#include "editor/lookupmaintenance.h"
#include "editor/radiogroup.h"
#include "editor/scanstore.h"
#include "help/formhelp.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

bool TFormNovyZaznam::DATVYRCHANGE = false;
bool TFormNovyZaznam::DATSPOCHANGE = false;
QString TFormNovyZaznam::STATUS = QStringLiteral("none");

namespace {
const QString kDbMessage = QStringLiteral("Nepodařilo se spojit s databází");
constexpr int kNoteLimit = 100;

// Geometry of the two columns.
constexpr int kLeftX = 12;
constexpr int kLabelW = 88;
constexpr int kComboX = kLeftX + kLabelW;
constexpr int kComboW = 150;
constexpr int kRowH = 30;
constexpr int kBtn = 24;
constexpr int kRightX = 372;
constexpr int kRightW = 316;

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
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

void setLabelColour(QLabel *label, const QColor &colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}
}

TFormNovyZaznam::TFormNovyZaznam(QWidget *parent) : TFormNovyZaznam(parent, Unbuilt{})
{
    ensureBuilt();
}

TFormNovyZaznam::TFormNovyZaznam(QWidget *parent, Unbuilt) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormNovyZaznam"));
    STATUSRADKU = QStringLiteral("insert");
}

TFormNovyZaznam *TFormNovyZaznam::createUnbuilt(QWidget *parent)
{
    return new TFormNovyZaznam(parent, Unbuilt{});
}

void TFormNovyZaznam::ensureBuilt()
{
    if (m_built)
        return;
    buildWindow();
    Init();   // FormCreate
}

void TFormNovyZaznam::setVisible(bool visible)
{
    if (visible)
        ensureBuilt();
    QDialog::setVisible(visible);
}

TFormNovyZaznam::~TFormNovyZaznam() = default;

// ---------------------------------------------------------------- window

void TFormNovyZaznam::buildWindow()
{
    m_built = true;
    setWindowTitle(QStringLiteral("Vložení nového záznamu"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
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
    layout->setMenuBar(MainMenu);
    QMenu *soubor = MainMenu->addMenu(QStringLiteral("Soubor"));
    soubor->setObjectName(QStringLiteral("MenuItem1"));
    MenuItem1_1 = named(soubor->addAction(QStringLiteral("Načti ze souboru...")), "MenuItem1_1");
    soubor->addSeparator();
    MenuItem1_2 = named(soubor->addAction(QStringLiteral("Editační režim")), "MenuItem1_2");
    MenuItem1_2->setCheckable(true);
    MenuItem2 = named(MainMenu->addAction(QStringLiteral("Nápověda")), "MenuItem2");
    connect(MenuItem1_1, &QAction::triggered, this, [this] { OpenFromFileBtnClick(); });
    connect(MenuItem1_2, &QAction::triggered, this, [this] { MenuItem1_2Click(); });
    connect(MenuItem2, &QAction::triggered, this, [this] { MenuItem2Click(); });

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
    int y = 36;
    for (int row : order) {
        buildLookupRow(page, row, y);
        y += kRowH;
    }
    DBLookupComboBox1 = m_combo[RowZnacky];
    DBLookupComboBox2 = m_combo[RowVelikosti];
    DBLookupComboBox3 = m_combo[RowVarianty];
    DBLookupComboBox4 = m_combo[RowJazyky];
    DBLookupComboBox6 = m_combo[RowPotisky];
    DBLookupComboBox7 = m_combo[RowVyroba];
    DBLookupComboBox8 = m_combo[RowKody];
    LabelKod = m_label[RowKody];
    LabelKod->setObjectName(QStringLiteral("LabelKod"));

    // Personal ID.
    makeLabel(page, QStringLiteral("Osobní ID"), kLeftX, y, kLabelW);
    EditosobniID = makeEdit(page, "EditosobniID", QStringLiteral("Zadej osobni ID"), 5, QRect(kComboX, y, kComboW, kBtn));
    y += kRowH + 4;

    // Energy drink and full/empty.
    EnergyRadio = named(new RadioGroup(QStringLiteral("Energy drink"), {QStringLiteral("jiné"), QStringLiteral("energy")}, 2, page), "EnergyRadio");
    EnergyRadio->setGeometry(kLeftX, y, 164, 48);
    OpenRadio = named(new RadioGroup(QStringLiteral("Stav"), {QStringLiteral("plná"), QStringLiteral("prázdná")}, 2, page), "OpenRadio");
    OpenRadio->setGeometry(kLeftX + 176, y, 164, 48);
    y += 58;

    // The scan.
    makeLabel(page, QStringLiteral("Scan plechovky"), kLeftX, y, 180);
    y += 22;
    Image1 = named(new QLabel(page), "Image1");
    Image1->setGeometry(kLeftX, y, 180, 100);
    Image1->setScaledContents(true);
    Image1->setFrameShape(QFrame::Box);
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->installEventFilter(this);
    OpenFileBtn = makeButton(page, QStringLiteral("OpenFileBtn"), QStringLiteral("Načti scan..."), QRect(kLeftX + 192, y, 148, 30));
    OpenFromFileBtn = makeButton(page, QStringLiteral("OpenFromFileBtn"), QStringLiteral("Načti ze souboru..."), QRect(kLeftX + 192, y + 38, 148, 30));
    connect(OpenFileBtn, &QPushButton::clicked, this, [this] { OpenFileBtnClick(); });
    connect(OpenFromFileBtn, &QPushButton::clicked, this, [this] { OpenFromFileBtnClick(); });

    // ---- right column ----
    int r = 36;
    makeLabel(page, QStringLiteral("Šarže"), kRightX, r, 90);
    EditSarze = makeEdit(page, "EditSarze", QStringLiteral("Zadej šarži"), 20, QRect(kRightX + 90, r, kRightW - 90, kBtn));
    r += kRowH;
    makeLabel(page, QStringLiteral("Poznámka"), kRightX, r, 90);
    Poznamka = named(new QPlainTextEdit(page), "Poznamka");
    Poznamka->setGeometry(kRightX + 90, r, kRightW - 90, 46);
    Poznamka->setToolTip(QStringLiteral("Nejvýše 100 znaků"));
    connect(Poznamka, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = Poznamka->toPlainText();
        if (t.size() > kNoteLimit) {
            // Never half of a character made of two UTF-16 units (emoji).
            Poznamka->setPlainText(t.left(t.at(kNoteLimit - 1).isHighSurrogate() ? kNoteLimit - 1 : kNoteLimit));
            Poznamka->moveCursor(QTextCursor::End);
        }
    });
    r += 52;
    makeLabel(page, QStringLiteral("Barva topu"), kRightX, r, 90);
    BarvaTopuEdit = makeEdit(page, "BarvaTopuEdit", QStringLiteral("Zadej barvu topu"), 15, QRect(kRightX + 90, r, kRightW - 90, kBtn));
    r += kRowH + 2;

    // Dates: the label, the "+" button and, drawn above it, the picker.
    const int half = (kRightW - 12) / 2;
    DatVyr = named(makeLabel(page, QStringLiteral("Datum výroby"), kRightX, r, half, 20), "DatVyr");
    DatSpo = named(makeLabel(page, QStringLiteral("Datum spotřeby"), kRightX + half + 12, r, half, 20), "DatSpo");
    DatVyr->setToolTip(QStringLiteral("Dvojklik datum smaže"));
    DatSpo->setToolTip(QStringLiteral("Dvojklik datum smaže"));
    DatVyr->installEventFilter(this);
    DatSpo->installEventFilter(this);
    r += 20;
    AddBtn8 = makeButton(page, QStringLiteral("AddBtn8"), QStringLiteral("+"), QRect(kRightX, r, kBtn, kBtn));
    AddBtn9 = makeButton(page, QStringLiteral("AddBtn9"), QStringLiteral("+"), QRect(kRightX + half + 12, r, kBtn, kBtn));
    AddBtn8->setToolTip(QStringLiteral("Zadat datum výroby"));
    AddBtn9->setToolTip(QStringLiteral("Zadat datum spotřeby"));
    connect(AddBtn8, &QPushButton::clicked, this, [this] { AddBtn8Click(); });
    connect(AddBtn9, &QPushButton::clicked, this, [this] { AddBtn9Click(); });
    auto makePicker = [&](const char *name, int x) {
        auto *p = named(new QDateEdit(page), name);
        p->setCalendarPopup(true);
        p->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        p->setMinimumDate(NullDate::dayZero().addDays(1));   // the first day that counts as set
        p->setGeometry(x, r, half, kBtn);
        p->raise();
        return p;
    };
    DateTimePickerDatvyr = makePicker("DateTimePickerDatvyr", kRightX);
    DateTimePickerDatspo = makePicker("DateTimePickerDatspo", kRightX + half + 12);
    // Only the user's changes count: the program sets dates with signals blocked.
    connect(DateTimePickerDatvyr, &QDateEdit::dateChanged, this, [this](const QDate &d) { DateTimePickerDatvyrChange(d); });
    connect(DateTimePickerDatspo, &QDateEdit::dateChanged, this, [this](const QDate &d) { DateTimePickerDatspoChange(d); });
    r += kRowH + 4;

    ReklamaRadio = named(new RadioGroup(QStringLiteral("Reklama"), {QStringLiteral("normal"), QStringLiteral("reklamní")}, 4, page), "ReklamaRadio");
    ReklamaRadio->setGeometry(kRightX, r, kRightW, 46);
    r += 50;
    PoskozeniRadio = named(new RadioGroup(QStringLiteral("Poškození"),
                                          {QStringLiteral("žádné"), QStringLiteral("mírné"), QStringLiteral("znatelné"), QStringLiteral("fatální")}, 4, page),
                           "PoskozeniRadio");
    PoskozeniRadio->setGeometry(kRightX, r, kRightW, 46);
    r += 50;
    TopBotRadio = named(new RadioGroup(QStringLiteral("Místo otevření"), {QStringLiteral("neuvedeno"), QStringLiteral("nahoře"), QStringLiteral("dole")}, 4, page),
                        "TopBotRadio");
    TopBotRadio->setGeometry(kRightX, r, kRightW, 46);
    r += 50;
    LokaceRadio = named(new RadioGroup(QStringLiteral("Lokace"), {QStringLiteral("neuvedeno"), QStringLiteral("regál"), QStringLiteral("box")}, 4, page),
                        "LokaceRadio");
    LokaceRadio->setGeometry(kRightX, r, kRightW, 46);
    r += 52;

    // Location boxes: shelf, row, column; box id and position at the places of the first two.
    const int third = (kRightW - 16) / 3;
    auto locX = [&](int i) { return kRightX + i * (third + 8); };
    RegalLabel = named(makeLabel(page, QStringLiteral("Regál"), locX(0), r, third, 18), "RegalLabel");
    RadekLabel = named(makeLabel(page, QStringLiteral("Řádek"), locX(1), r, third, 18), "RadekLabel");
    SloupecLabel = named(makeLabel(page, QStringLiteral("Sloupec"), locX(2), r, third, 18), "SloupecLabel");
    BoxIDLabel = named(makeLabel(page, QStringLiteral("Box ID"), locX(0), r, third, 18), "BoxIDLabel");
    boxPoziceLabel = named(makeLabel(page, QStringLiteral("Pozice v boxu"), locX(1), r, third, 18), "boxPoziceLabel");
    r += 18;
    RegalEdit = makeEdit(page, "RegalEdit", QStringLiteral("Zadej číslo regálu"), 10, QRect(locX(0), r, third, kBtn));
    RadekEdit = makeEdit(page, "RadekEdit", QStringLiteral("Zadej číslo řádku"), 10, QRect(locX(1), r, third, kBtn));
    SloupecEdit = makeEdit(page, "SloupecEdit", QStringLiteral("Zadej číslo sloupce"), 10, QRect(locX(2), r, third, kBtn));
    BoxIDEdit = makeEdit(page, "BoxIDEdit", QStringLiteral("Zadej ID boxu"), 10, QRect(locX(0), r, third, kBtn));
    boxPoziceEdit = makeEdit(page, "boxPoziceEdit", QStringLiteral("Zadej pozici v boxu"), 10, QRect(locX(1), r, third, kBtn));
    r += kRowH + 4;

    DatvznCheckbox = named(new QCheckBox(QStringLiteral("Neuvádět v časových statistikách"), page), "DatvznCheckbox");
    DatvznCheckbox->setGeometry(kRightX, r, kRightW, 24);

    PostBtn = makeButton(page, QStringLiteral("PostBtn"), QStringLiteral("Uložit"), QRect(700 - 12 - 130, 600 - 26 - 12 - 36, 130, 36));
    QFont postFont = PostBtn->font();
    postFont.setBold(true);
    PostBtn->setFont(postFont);
    connect(PostBtn, &QPushButton::clicked, this, [this] { PostBtnClick(); });

    connect(EnergyRadio, &RadioGroup::itemIndexChanged, this, [this](int i) { EnergyRadioClick(i); });
    connect(ReklamaRadio, &RadioGroup::itemIndexChanged, this, [this](int i) { ReklamaRadioClick(i); });
    connect(PoskozeniRadio, &RadioGroup::itemIndexChanged, this, [this](int i) { PoskozeniRadioClick(i); });
    connect(TopBotRadio, &RadioGroup::itemIndexChanged, this, [this](int i) { TopBotRadioClick(i); });
    connect(OpenRadio, &RadioGroup::itemIndexChanged, this, [this](int i) { OpenRadioClick(i); });
    connect(LokaceRadio, &RadioGroup::itemIndexChanged, this, [this](int i) { LokaceRadioClick(i); });
    connect(DatvznCheckbox, &QCheckBox::toggled, this, [this](bool on) { DatvznCheckboxChange(on); });
}

void TFormNovyZaznam::buildLookupRow(QWidget *page, int row, int y)
{
    const LookupRowInfo &info = lookupRow(row);
    const QString n = QString::number(row);
    m_label[row] = makeLabel(page, QString::fromUtf8(info.label), kLeftX, y, kLabelW);

    auto *combo = new QComboBox(page);
    combo->setObjectName(QLatin1String(info.comboName));
    combo->setGeometry(kComboX, y, kComboW, kBtn);
    combo->setPlaceholderText(QString::fromUtf8(info.comboHint));
    combo->setToolTip(QString::fromUtf8(info.comboHint));
    combo->setMaxVisibleItems(20);
    // Only the user's choice runs the change handling; the program selects silently.
    connect(combo, &QComboBox::activated, this, [this, row] { DBLookupComboBoxChange(row); });
    m_combo[row] = combo;

    auto *edit = makeEdit(page, qPrintable(QStringLiteral("Edit") + n), QString::fromUtf8(info.editHint), info.maxLength,
                          QRect(kComboX, y, kComboW, kBtn));
    connect(edit, &QLineEdit::returnPressed, this, [this, row] { OkBtnClick(row); });
    m_edit[row] = edit;

    const int bx = kComboX + kComboW + 4;
    m_add[row] = makeButton(page, QStringLiteral("AddBtn") + n, QStringLiteral("➕"), QRect(bx, y, kBtn, kBtn));
    m_add[row]->setToolTip(QStringLiteral("Přidat do seznamu"));
    m_storno[row] = makeButton(page, QStringLiteral("StornoBtn") + n, QStringLiteral("✖"), QRect(bx, y, kBtn, kBtn));
    m_storno[row]->setToolTip(QStringLiteral("Zrušit"));
    m_ok[row] = makeButton(page, QStringLiteral("OkBtn") + n, QStringLiteral("✔"), QRect(bx + kBtn + 2, y, kBtn, kBtn));
    m_ok[row]->setToolTip(QStringLiteral("Potvrdit"));
    m_editBtn[row] = makeButton(page, QStringLiteral("EditBtn") + n, QStringLiteral("✎"), QRect(bx + 2 * (kBtn + 2), y, kBtn, kBtn));
    m_editBtn[row]->setToolTip(QStringLiteral("Přejmenovat vybranou hodnotu"));
    QFont underlined = m_editBtn[row]->font();
    underlined.setUnderline(true);
    m_editBtn[row]->setFont(underlined);
    m_delete[row] = makeButton(page, QStringLiteral("DeleteBtn") + n, QStringLiteral("🗑"), QRect(bx + 3 * (kBtn + 2), y, kBtn, kBtn));
    m_delete[row]->setToolTip(QStringLiteral("Odstranit vybranou hodnotu"));
    // While a row is open its entry box covers the drop-down and ✖ covers ➕.
    edit->raise();
    m_storno[row]->raise();

    connect(m_add[row], &QPushButton::clicked, this, [this, row] { AddBtnClick(row); });
    connect(m_storno[row], &QPushButton::clicked, ACstorno, &QAction::trigger);
    connect(m_ok[row], &QPushButton::clicked, this, [this, row] { OkBtnClick(row); });
    connect(m_editBtn[row], &QPushButton::clicked, this, [this, row] { EditBtnClick(row); });
    connect(m_delete[row], &QPushButton::clicked, this, [this, row] { DeleteBtnClick(row); });
}

// ---------------------------------------------------------------- Init and Refresh

void TFormNovyZaznam::Init()
{
    if (!m_built)
        buildWindow();
    Image1->hide();
    EDITMODE = false;
    MenuItem1_2->setChecked(false);
    for (int row = FirstLookupRow; row < RowKody; ++row) {
        m_edit[row]->hide();
        m_ok[row]->hide();
        m_storno[row]->hide();
        m_editBtn[row]->hide();
        m_delete[row]->hide();
        m_add[row]->show();
    }
    for (QWidget *w : {static_cast<QWidget *>(RegalEdit), static_cast<QWidget *>(RadekEdit), static_cast<QWidget *>(SloupecEdit),
                       static_cast<QWidget *>(BoxIDEdit), static_cast<QWidget *>(boxPoziceEdit), static_cast<QWidget *>(RegalLabel),
                       static_cast<QWidget *>(RadekLabel), static_cast<QWidget *>(SloupecLabel), static_cast<QWidget *>(BoxIDLabel),
                       static_cast<QWidget *>(boxPoziceLabel)})
        w->hide();
    DateTimePickerDatvyr->hide();
    DateTimePickerDatspo->hide();
    EditosobniID->setMaxLength(5);
    m_edit[RowVelikosti]->setMaxLength(4);
    m_edit[RowJazyky]->setMaxLength(3);
    LabelKod->hide();

    LZAZNAM = TZaznam::fresh(Clock::now());
    Refresh();

    const bool special = isSpecialCodeBrand(DBLookupComboBox1->currentText());
    DBLookupComboBox8->setVisible(special);
    LabelKod->setVisible(special);
    m_add[RowKody]->setVisible(special);
    if (!special) {
        for (QWidget *w : {static_cast<QWidget *>(m_edit[RowKody]), static_cast<QWidget *>(m_editBtn[RowKody]),
                           static_cast<QWidget *>(m_delete[RowKody]), static_cast<QWidget *>(m_ok[RowKody]),
                           static_cast<QWidget *>(m_storno[RowKody])})
            w->hide();
    }
}

void TFormNovyZaznam::selectById(int row, int16_t id)
{
    m_combo[row]->setCurrentIndex(lists().indexOfId(row, id));
}

void TFormNovyZaznam::setPickerDate(QDateEdit *picker, const QDate &date)
{
    const QSignalBlocker block(picker);
    picker->setDate(date);
}

void TFormNovyZaznam::showDate(QDateEdit *picker, QLabel *label, const QDateTime &value, bool &flag)
{
    if (NullDate::isSet(value)) {
        setPickerDate(picker, value.date());
        picker->show();
        flag = true;
        setLabelColour(label, Qt::blue);
    } else {
        setPickerDate(picker, Clock::today());
        flag = false;
        setLabelColour(label, Qt::black);
    }
}

void TFormNovyZaznam::prepareUpdate(const TZaznam &record)
{
    Init();
    STATUSRADKU = QStringLiteral("update");
    setWindowTitle(QStringLiteral("Upravení záznamu"));
    LZAZNAM = record;
    Refresh();
    Image1->setScaledContents(true);
    OpenFileBtn->hide();
    OpenFromFileBtn->hide();
    Image1->show();
}

void TFormNovyZaznam::takeStoredScan()
{
    OLDFILENAME = FILENAME;
    ULOZENEFILENAME = FILENAME;
    NACTENYOBRAZEK = true;
}

void TFormNovyZaznam::Refresh()
{
    if (!m_built)
        buildWindow();
    LookupLists &L = lists();
    L.clear();
    STATUS = QStringLiteral("none");
    for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
        m_combo[row]->clear();

    // The lists come through the main connection. The editor keeps no
    // connection of its own: a connection that cannot be reached fails the
    // first select, and the error goes to the caller.
    Database &db = Database::main();
    for (int row = FirstLookupRow; row <= LastLookupRow; ++row) {
        L.load(row, db);
        QStringList items;
        for (int i = 0; i < L.count(row); ++i)
            items << L.textAt(row, i);
        m_combo[row]->addItems(items);
        m_combo[row]->setCurrentIndex(-1);
    }

    // The scan name is composed from the record as it stands now; unset
    // codes take their defaults on the way.
    TZaznam named = LZAZNAM;
    FILENAME = encodeScanName(named, lookupTextsFor(named, L));

    TZaznam &z = LZAZNAM;
    if (z.znacka != -1)
        selectById(RowZnacky, z.znacka);
    DBLookupComboBoxChange(RowZnacky);
    if (z.varianta != -1)
        selectById(RowVarianty, z.varianta);
    if (z.velikost != -1)
        selectById(RowVelikosti, z.velikost);
    if (z.jazyk != -1)
        selectById(RowJazyky, z.jazyk);
    EditosobniID->setText(z.osobniID);
    if (z.vyroba != -1)
        selectById(RowVyroba, z.vyroba);
    if (z.potisk != -1)
        selectById(RowPotisky, z.potisk);
    if (z.labelKod != -1 && isSpecialCodeBrand(DBLookupComboBox1->currentText()))
        selectById(RowKody, z.labelKod);
    EditSarze->setText(z.sarze);
    Poznamka->setPlainText(z.poznamka);
    showDate(DateTimePickerDatvyr, DatVyr, z.datvyr, DATVYRCHANGE);
    showDate(DateTimePickerDatspo, DatSpo, z.datspo, DATSPOCHANGE);

    // Coded values: an unset one takes its default, written into the record;
    // selecting the item runs its handler as a user's choice would.
    auto code = [&](int16_t TZaznam::*field, const char *column, RadioGroup *group) {
        if (z.*field == -1)
            z.*field = static_cast<int16_t>(Codes::column(QLatin1String(column))->defaultValue);
        group->setItemIndex(z.*field);
    };
    code(&TZaznam::energy, "energy", EnergyRadio);
    code(&TZaznam::reklama, "reklama", ReklamaRadio);
    code(&TZaznam::poskozeni, "poskozeni", PoskozeniRadio);
    BarvaTopuEdit->setText(z.barvatopu);
    code(&TZaznam::topbotopen, "topbotopen", TopBotRadio);
    code(&TZaznam::otevreny, "otevreny", OpenRadio);
    DatvznCheckbox->setChecked(NullDate::isNull(z.datvzn));
    code(&TZaznam::lokace, "lokace", LokaceRadio);
    RegalEdit->setText(z.regal);
    RadekEdit->setText(z.radek);
    SloupecEdit->setText(z.sloupec);
    BoxIDEdit->setText(z.boxID);
    boxPoziceEdit->setText(z.boxPozice);

    // ✎ and 🗑 follow the new selections.
    for (int row = RowVelikosti; row <= LastLookupRow; ++row)
        DBLookupComboBoxChange(row);
}

void TFormNovyZaznam::DBLookupComboBoxChange(int row)
{
    const bool offer = EDITMODE && m_combo[row]->currentIndex() >= 0;
    m_editBtn[row]->setVisible(offer);
    m_delete[row]->setVisible(offer);
    if (row != RowZnacky)
        return;
    if (isSpecialCodeBrand(DBLookupComboBox1->currentText())) {
        DBLookupComboBox8->show();
        LabelKod->show();
        m_add[RowKody]->show();
    } else {
        DBLookupComboBox8->hide();
        DBLookupComboBox8->setCurrentIndex(-1);
        for (QWidget *w : {static_cast<QWidget *>(LabelKod), static_cast<QWidget *>(m_edit[RowKody]),
                           static_cast<QWidget *>(m_add[RowKody]), static_cast<QWidget *>(m_delete[RowKody]),
                           static_cast<QWidget *>(m_editBtn[RowKody]), static_cast<QWidget *>(m_ok[RowKody]),
                           static_cast<QWidget *>(m_storno[RowKody])})
            w->hide();
    }
}

// ---------------------------------------------------------------- controls writing into the record

void TFormNovyZaznam::EnergyRadioClick(int index)
{
    if (index >= 0)
        LZAZNAM.energy = index == 0 ? 0 : 1;
}

void TFormNovyZaznam::ReklamaRadioClick(int index)
{
    if (index >= 0)
        LZAZNAM.reklama = index == 0 ? 0 : 1;
}

void TFormNovyZaznam::PoskozeniRadioClick(int index)
{
    if (index >= 0)
        LZAZNAM.poskozeni = static_cast<int16_t>(index);
}

void TFormNovyZaznam::TopBotRadioClick(int index)
{
    if (index >= 0)
        LZAZNAM.topbotopen = static_cast<int16_t>(index);
}

void TFormNovyZaznam::OpenRadioClick(int index)
{
    if (index == 0) {
        LZAZNAM.otevreny = 0;
        TopBotRadio->setEnabled(false);
        TopBotRadio->setItemIndex(0);
        LZAZNAM.topbotopen = 0;
    } else if (index == 1) {
        LZAZNAM.otevreny = 1;
        TopBotRadio->setEnabled(true);
    }
}

void TFormNovyZaznam::LokaceRadioClick(int index)
{
    if (index < 0)
        return;
    LZAZNAM.lokace = static_cast<int16_t>(index);
    const bool shelf = index == 1;
    const bool box = index == 2;
    for (QWidget *w : {static_cast<QWidget *>(RegalEdit), static_cast<QWidget *>(RadekEdit), static_cast<QWidget *>(SloupecEdit),
                       static_cast<QWidget *>(RegalLabel), static_cast<QWidget *>(RadekLabel), static_cast<QWidget *>(SloupecLabel)})
        w->setVisible(shelf);
    for (QWidget *w : {static_cast<QWidget *>(BoxIDEdit), static_cast<QWidget *>(boxPoziceEdit),
                       static_cast<QWidget *>(BoxIDLabel), static_cast<QWidget *>(boxPoziceLabel)})
        w->setVisible(box);
    if (!shelf) {
        RegalEdit->clear();
        RadekEdit->clear();
        SloupecEdit->clear();
    }
    if (!box) {
        BoxIDEdit->clear();
        boxPoziceEdit->clear();
    }
}

void TFormNovyZaznam::DatvznCheckboxChange(bool checked)
{
    LZAZNAM.datvzn = checked ? NullDate::value() : Clock::now();
}

void TFormNovyZaznam::DateTimePickerDatvyrChange(const QDate &date)
{
    LZAZNAM.datvyr = QDateTime(date, QTime(0, 0));
    DATVYRCHANGE = true;
    setLabelColour(DatVyr, Qt::blue);
}

void TFormNovyZaznam::DateTimePickerDatspoChange(const QDate &date)
{
    LZAZNAM.datspo = QDateTime(date, QTime(0, 0));
    DATSPOCHANGE = true;
    setLabelColour(DatSpo, Qt::blue);
}

void TFormNovyZaznam::AddBtn8Click() { DateTimePickerDatvyr->show(); }
void TFormNovyZaznam::AddBtn9Click() { DateTimePickerDatspo->show(); }

void TFormNovyZaznam::DatVyrDblClick()
{
    LZAZNAM.datvyr = NullDate::value();
    setLabelColour(DatVyr, Qt::black);
    DATVYRCHANGE = false;
    DateTimePickerDatvyr->hide();
}

void TFormNovyZaznam::DatSpoDblClick()
{
    LZAZNAM.datspo = NullDate::value();
    setLabelColour(DatSpo, Qt::black);
    DATSPOCHANGE = false;
    DateTimePickerDatspo->hide();
}

bool TFormNovyZaznam::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == DatVyr) {
            DatVyrDblClick();
            return true;
        }
        if (watched == DatSpo) {
            DatSpoDblClick();
            return true;
        }
    }
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Image1Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- edit mode, help, full-size view

void TFormNovyZaznam::MenuItem1_2Click()
{
    if (!EDITMODE) {
        EnterEditMode();
        return;
    }
    try {
        LeaveEditMode();
        Refresh();
    } catch (const DatabaseError &) {
        dialogs().message(this, kDbMessage);
    } catch (const std::exception &) {
        dialogs().message(this, QStringLiteral("Nepodařilo se načíst data!"));
    }
}

void TFormNovyZaznam::EnterEditMode()
{
    dialogs().message(this, QStringLiteral("V editačním může dojít k porušení struktury katalogu. Buďte opatrní a "
                                           "požívejte ho pouze k opravě překlepů."));
    EDITMODE = true;
    MenuItem1_2->setChecked(true);
    ACstornoExecute();
    for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
        DBLookupComboBoxChange(row);
}

void TFormNovyZaznam::LeaveEditMode()
{
    EDITMODE = false;
    MenuItem1_2->setChecked(false);
    ACstornoExecute();
    for (int row = FirstLookupRow; row <= LastLookupRow; ++row) {
        m_editBtn[row]->hide();
        m_delete[row]->hide();
    }
}

void TFormNovyZaznam::MenuItem2Click()
{
    // The help window on its tab about entering data.
    TFormHelp::showHelp(this, TFormHelp::TabVkladani);
}

void TFormNovyZaznam::Image1Click()
{
    TFormCelyObraz view(this);
    if (STATUSRADKU == QLatin1String("update")) {
        if (!FILENAME.isEmpty()) {
            try {
                view.loadScan(ULOZENEFILENAME);
            } catch (const std::exception &) {
                dialogs().message(this, QStringLiteral("Neuložil jsi úpravy"));
            }
        }
    } else if (!CELEFILENAME.isEmpty()) {
        try {
            view.loadFile(CELEFILENAME);
        } catch (const std::exception &) {
            // The window opens without a picture.
        }
    }
    view.exec();
}

// ---------------------------------------------------------------- lookup maintenance

void TFormNovyZaznam::AddBtnClick(int row)
{
    m_edit[row]->show();
    m_ok[row]->show();
    m_storno[row]->show();
    m_edit[row]->setFocus();
    STATUS = QStringLiteral("insert");
}

void TFormNovyZaznam::EditBtnClick(int row)
{
    m_edit[row]->show();
    m_edit[row]->setText(m_combo[row]->currentText());
    m_ok[row]->show();
    m_storno[row]->show();
    m_edit[row]->setFocus();
    STATUS = QStringLiteral("update");
}

void TFormNovyZaznam::OkBtnClick(int row)
{
    const LookupRowInfo &info = lookupRow(row);
    try {
        const QString typed = m_edit[row]->text();
        if (lists().indexOfText(row, typed) < 0 && !typed.trimmed().isEmpty()) {
            Database &db = Database::main();
            bool written = false;
            if (STATUS == QLatin1String("insert")) {
                insertLookupValue(db, row, lists().count(row), typed);
                m_edit[row]->clear();
                written = true;
            } else if (STATUS == QLatin1String("update")) {
                const int i = lists().indexOfText(row, m_combo[row]->currentText());
                if (i >= 0) {
                    renameLookupValue(db, row, lists().idAt(row, i), typed);
                    m_edit[row]->clear();
                    written = true;
                }
            }
            if (written || info.refreshWithoutWrite)
                Refresh();
        } else {
            dialogs().message(this, QString::fromUtf8(info.refusedMessage));
        }
    } catch (const DatabaseError &) {
        dialogs().message(this, kDbMessage);
    } catch (const std::exception &) {
        dialogs().message(this, QStringLiteral("Nepodařilo se uložit soubor!"));
    }
    m_edit[row]->hide();
    m_ok[row]->hide();
    m_storno[row]->hide();
}

void TFormNovyZaznam::DeleteBtnClick(int row)
{
    const LookupRowInfo &info = lookupRow(row);
    if (!dialogs().confirm(this, QStringLiteral("ODSTRANIT!"), QString::fromUtf8(info.deleteQuestion)))
        return;
    try {
        const QString current = m_combo[row]->currentText();
        const int i = lists().indexOfText(row, current);
        if (i < 0)
            return;
        STATUS = QStringLiteral("delete");
        if (!current.isEmpty()) {
            deleteLookupValue(Database::main(), row, lists().idAt(row, i));
            for (QWidget *w : {static_cast<QWidget *>(m_editBtn[row]), static_cast<QWidget *>(m_delete[row]),
                               static_cast<QWidget *>(m_edit[row]), static_cast<QWidget *>(m_ok[row]),
                               static_cast<QWidget *>(m_storno[row])})
                w->hide();
            Refresh();
            dialogs().message(this, QString::fromUtf8(info.deletedMessage));
        }
    } catch (const DatabaseError &) {
        dialogs().message(this, kDbMessage);
    } catch (const std::exception &) {
        dialogs().message(this, QStringLiteral("Nepodařilo se odstranit soubor!"));
    }
}

void TFormNovyZaznam::ACstornoExecute()
{
    for (int row = FirstLookupRow; row <= LastLookupRow; ++row) {
        m_edit[row]->hide();
        m_ok[row]->hide();
        m_storno[row]->hide();
    }
}

// ---------------------------------------------------------------- record collection and the scan name

ScanControls TFormNovyZaznam::scanControls() const
{
    ScanControls c;
    c.brand = DBLookupComboBox1->currentText();
    c.variant = DBLookupComboBox3->currentText();
    c.size = DBLookupComboBox2->currentText();
    c.language = DBLookupComboBox4->currentText();
    c.production = DBLookupComboBox7->currentText();
    c.print = DBLookupComboBox6->currentText();
    if (!DBLookupComboBox8->isHidden() && DBLookupComboBox8->currentIndex() >= 0)
        c.code = DBLookupComboBox8->currentText();
    c.osobniID = EditosobniID->text();
    c.sarze = EditSarze->text();
    c.poznamka = Poznamka->toPlainText();
    c.barvatopu = BarvaTopuEdit->text();
    c.regal = RegalEdit->text();
    c.radek = RadekEdit->text();
    c.sloupec = SloupecEdit->text();
    c.boxID = BoxIDEdit->text();
    c.boxPozice = boxPoziceEdit->text();
    c.datvyrSet = DATVYRCHANGE;
    c.datvyr = QDateTime(DateTimePickerDatvyr->date(), QTime(0, 0));
    c.datspoSet = DATSPOCHANGE;
    c.datspo = QDateTime(DateTimePickerDatspo->date(), QTime(0, 0));
    c.energy = LZAZNAM.energy;
    c.reklama = LZAZNAM.reklama;
    c.poskozeni = LZAZNAM.poskozeni;
    c.topbotopen = LZAZNAM.topbotopen;
    c.otevreny = LZAZNAM.otevreny;
    c.lokace = LZAZNAM.lokace;
    return c;
}

bool TFormNovyZaznam::GenerateBtnClick()
{
    for (int row = FirstLookupRow; row < RowKody; ++row)
        if (m_combo[row]->currentIndex() < 0)
            return false;
    if (EditosobniID->text().isEmpty() || !NACTENYOBRAZEK)
        return false;

    LookupLists &L = lists();
    auto idOf = [&](int row) {
        const int i = L.indexOfText(row, m_combo[row]->currentText());
        return i < 0 ? int16_t(-1) : L.idAt(row, i);
    };
    LZAZNAM.znacka = idOf(RowZnacky);
    LZAZNAM.velikost = idOf(RowVelikosti);
    LZAZNAM.varianta = idOf(RowVarianty);
    LZAZNAM.jazyk = idOf(RowJazyky);
    LZAZNAM.potisk = idOf(RowPotisky);
    LZAZNAM.vyroba = idOf(RowVyroba);

    bool result = true;
    if (!DBLookupComboBox8->isHidden() && DBLookupComboBox8->currentIndex() >= 0) {
        LZAZNAM.labelKod = idOf(RowKody);
    } else {
        if (!DBLookupComboBox8->isHidden()) {
            dialogs().message(this, QStringLiteral("Nezadal jsi kód"));
            result = false;
        }
        LZAZNAM.labelKod = -1;
    }

    LZAZNAM.sarze = EditSarze->text().trimmed();
    LZAZNAM.poznamka = Poznamka->toPlainText().trimmed();
    if (DATVYRCHANGE)
        LZAZNAM.datvyr = QDateTime(DateTimePickerDatvyr->date(), QTime(0, 0));
    if (DATSPOCHANGE)
        LZAZNAM.datspo = QDateTime(DateTimePickerDatspo->date(), QTime(0, 0));
    LZAZNAM.osobniID = EditosobniID->text().trimmed();
    LZAZNAM.barvatopu = BarvaTopuEdit->text().trimmed();
    LZAZNAM.regal = RegalEdit->text().trimmed();
    LZAZNAM.radek = RadekEdit->text().trimmed();
    LZAZNAM.sloupec = SloupecEdit->text().trimmed();
    LZAZNAM.boxID = BoxIDEdit->text().trimmed();
    LZAZNAM.boxPozice = boxPoziceEdit->text().trimmed();

    FILENAME = encodeScanName(scanControls());
    return result;
}

bool TFormNovyZaznam::DecodeZaznam(const QString &fileName)
{
    const DecodedScanName r = decodeScanName(fileName, LZAZNAM, lists());
    LZAZNAM = r.record;
    m_decodeOpenedBoxes = !r.addTexts.isEmpty();
    for (auto it = r.addTexts.cbegin(); it != r.addTexts.cend(); ++it) {
        m_edit[it.key()]->setText(it.value());
        AddBtnClick(it.key());
    }
    return !r.failed;
}

void TFormNovyZaznam::OpenFromFileBtnClick()
{
    if (EDITMODE)
        LeaveEditMode();
    ACstornoExecute();
    try {
        Image1->setScaledContents(true);
        QString path = dialogs().openPicture(this);
        if (path.isEmpty())
            path = CELEFILENAME;    // cancelled: the earlier choice again
        if (path.isEmpty())
            throw AppError(QStringLiteral("no picture"));
        // Capped and checked like "Načti scan...": a truncated or corrupt
        // picture is refused here rather than at saving.
        const QImage image = ScanStore::loadPicture(path, Image1->size());
        CELEFILENAME = path;
        Image1->setPixmap(QPixmap::fromImage(image));
        FILENAME = QFileInfo(path).fileName();
        NACTENYOBRAZEK = true;
    } catch (const DatabaseError &) {
        dialogs().message(this, QStringLiteral("Chyba spojení s databází."));
        return;
    } catch (const std::exception &) {
        dialogs().message(this, QStringLiteral("Nevybral jsi žádný soubor!"));
        return;
    }

    if (!DecodeZaznam(FILENAME))
        dialogs().message(this, QStringLiteral("Název souboru nemá odpovídající strukturu."));
    const bool opened = m_decodeOpenedBoxes;

    try {
        Image1->show();
        Refresh();
        if (opened)
            STATUS = QStringLiteral("insert");
    } catch (const DatabaseError &) {
        dialogs().message(this, QStringLiteral("Chyba spojení s databází."));
    } catch (const std::exception &) {
        dialogs().message(this, QStringLiteral("Nevybral jsi žádný soubor!"));
    }
}

// ---------------------------------------------------------------- closing

void TFormNovyZaznam::FormClose()
{
    try {
        GenerateBtnClick();
        if (FILENAME != ULOZENEFILENAME
            && dialogs().confirm(this, QStringLiteral("Neuložené změny"), QStringLiteral("Uložit změny?")))
            PostBtnClick();
    } catch (const DatabaseError &) {
        dialogs().message(this, kDbMessage);
    } catch (const std::exception &) {
        dialogs().message(this, QStringLiteral("Nepodařilo se uložit soubor!"));
    }
}

void TFormNovyZaznam::reject()
{
    if (!m_closing && isVisible()) {
        m_closing = true;
        FormClose();
        m_closing = false;
    }
    QDialog::reject();
}

void TFormNovyZaznam::keyPressEvent(QKeyEvent *event)
{
    // Escape does not close the editor.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
