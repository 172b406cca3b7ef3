#include "editor/formnovyzaznam.h"
#include "connection/log.h"
#include "widgets/actions.h"

#include "records/clock.h"
#include "connection/database.h"
#include "connection/errors.h"
#include "pictures/scanowners.h"
#include "lookups/lookupmaintenance.h"
#include "pictures/scanstore.h"
#include "help/formhelp.h"
#include "widgets/dialogs.h"
#include "widgets/formcelyobraz.h"
#include "widgets/radiogroup.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

bool TFormNovyZaznam::DATVYRCHANGE = false;
bool TFormNovyZaznam::DATSPOCHANGE = false;

namespace {

void setLabelColour(QLabel *label, const QColor &colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}
}

TFormNovyZaznam::TFormNovyZaznam(QWidget *parent)
    : TFormNovyZaznam(parent, Unbuilt{})
{
    ensureBuilt();
}

TFormNovyZaznam::TFormNovyZaznam(QWidget *parent, Unbuilt)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormNovyZaznam"));
    STATUSRADKU = RecordMode::Insert;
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
    for (QWidget *w :
         {static_cast<QWidget *>(RegalEdit), static_cast<QWidget *>(RadekEdit), static_cast<QWidget *>(SloupecEdit),
          static_cast<QWidget *>(BoxIDEdit), static_cast<QWidget *>(boxPoziceEdit), static_cast<QWidget *>(RegalLabel),
          static_cast<QWidget *>(RadekLabel), static_cast<QWidget *>(SloupecLabel), static_cast<QWidget *>(BoxIDLabel),
          static_cast<QWidget *>(boxPoziceLabel)})
        w->hide();
    DateTimePickerDatvyr->hide();
    DateTimePickerDatspo->hide();
    EditosobniID->setMaxLength(ScanTextLimits::osobniID);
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
    STATUSRADKU = RecordMode::Update;
    setWindowTitle(QStringLiteral("Upravení záznamu"));
    // The editor works on the row as it is stored now: the listing that
    // handed the record over may be older, and its lookup ids come through
    // joins. An update later changes the row only while it is still so.
    LZAZNAM = record;
    if (const std::optional<TZaznam> stored = readStoredRecord(Database::main(), record.id))
        LZAZNAM = *stored;
    // A text longer than its box would be cut in the box and saved cut.
    const QList<OverLongText> overLong = textsOverEditorLimits(LZAZNAM);
    if (!overLong.isEmpty())
        throw AppError(overLongTextsMessage(overLong));
    m_loaded = LZAZNAM;
    Refresh();
    Image1->setScaledContents(true);
    // The stored pictures stay the record's pictures: no other scan can be
    // loaded, by the buttons or by the menu.
    OpenFileBtn->hide();
    OpenFromFileBtn->hide();
    MenuItem1_1->setEnabled(false);
    Image1->show();
}

QList<qint64> TFormNovyZaznam::openNew()
{
    STATUSRADKU = RecordMode::Insert;
    setWindowTitle(QStringLiteral("Vložení nového záznamu"));
    // the coded values take their defaults as the editor shows them
    LZAZNAM.energy = -1;
    LZAZNAM.reklama = -1;
    Init();
    exec();
    return savedIds;
}

TFormNovyZaznam::Opened TFormNovyZaznam::openForEdit(const TZaznam &record, WithoutThumbnail withoutThumbnail)
{
    // A text longer than its box is an AppError saying so.
    if (!runAction(parentWidget(), "editor",
                   FailureWords{Messages::loadData(), Messages::connection(), [](const QString &m) { return m; }},
                   [&] { prepareUpdate(record); }))
        return Opened::Refused;
    try {
        Image1->setPixmap(QPixmap::fromImage(ScanStore::loadThumbnail(FILENAME, Image1->size())));
    } catch (const AppError &e) {
        Log::reason("editor", e);
        if (withoutThumbnail == WithoutThumbnail::Refuse) {
            dialogs().message(parentWidget(), Messages::loadFile());
            return Opened::NoThumbnail;
        }
    }
    takeStoredScan();
    exec();
    return Opened::Shown;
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
        for (QWidget *w :
             {static_cast<QWidget *>(LabelKod), static_cast<QWidget *>(m_edit[RowKody]), static_cast<QWidget *>(m_add[RowKody]),
              static_cast<QWidget *>(m_delete[RowKody]), static_cast<QWidget *>(m_editBtn[RowKody]),
              static_cast<QWidget *>(m_ok[RowKody]), static_cast<QWidget *>(m_storno[RowKody])})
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
    for (QWidget *w :
         {static_cast<QWidget *>(RegalEdit), static_cast<QWidget *>(RadekEdit), static_cast<QWidget *>(SloupecEdit),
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

void TFormNovyZaznam::AddBtn8Click()
{
    DateTimePickerDatvyr->show();
}
void TFormNovyZaznam::AddBtn9Click()
{
    DateTimePickerDatspo->show();
}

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
    runAction(this, "editor: konec editačního režimu", Messages::loadData(), [this] {
        LeaveEditMode();
        Refresh();
    });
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
    if (STATUSRADKU == RecordMode::Update) {
        if (!FILENAME.isEmpty()) {
            runAction(this, "editor", Messages::notSaved(), [&] { view.loadScan(ULOZENEFILENAME); });
        }
    } else if (!CELEFILENAME.isEmpty()) {
        try {
            view.loadFile(CELEFILENAME);
        } catch (const std::exception &e) {
            Log::reason("editor", e);
            // The window opens without a picture.
        }
    }
    view.exec();
}

// ---------------------------------------------------------------- closing

bool TFormNovyZaznam::FormClose()
{
    bool closes = false;
    runAction(this, "editor: zavření", Messages::saveFile(), [this, &closes] {
        GenerateBtnClick();
        const bool save = FILENAME != ULOZENEFILENAME
                          && dialogs().confirm(this, QStringLiteral("Neuložené změny"), QStringLiteral("Uložit změny?"));
        closes = save ? PostBtnClick() : true;   // a failed save keeps everything entered
    });
    return closes;
}

void TFormNovyZaznam::reject()
{
    if (!m_closing && isVisible()) {
        m_closing = true;
        const bool close = FormClose();
        m_closing = false;
        if (!close)
            return;   // Yes and the save failed: the window stays open
    }
    QDialog::reject();
}

void TFormNovyZaznam::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the editor as its close button does (asking first
    // about unsaved changes), except in a lookup row's entry box, where it
    // does nothing.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
            if (m_edit[row] && focusWidget() == m_edit[row])
                return;
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}
