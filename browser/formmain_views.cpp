// The main window's panels and views: which group of controls is shown, the
// three collection views ("Celá sbírka", "Třídit sbírku", "Vyměnitelné"),
// the four filters of the sorted view and the column menu.

#include "browser/formmain.h"
#include "widgets/actions.h"
#include "records/clock.h"
#include "connection/errors.h"
#include "widgets/dialogs.h"

#include <QAction>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>

using namespace Listing;

namespace {
const QString dataMessage = Messages::loadData();

// The selected item of a filter list: the item whose text the list shows, -1 when none.
int selectedItem(const QComboBox *combo)
{
    return combo->findText(combo->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

// Clears a list's selection and its text without running its change handler.
void clearSelection(QComboBox *combo)
{
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(-1);
    combo->clearEditText();
}
}

// ------------------------------------------------------------ panel modes --

void TFormMain::ShowStats()
{
    for (int k : {11, 2, 3, 4, 5, 6, 7, 8}) {
        labelPocet(k)->show();
        staticTextPocet(k)->show();
    }
}

void TFormMain::HideStats()
{
    DBLookupComboBox1->hide();
    for (int k : {11, 1, 2, 3, 4, 5, 6, 7, 8}) {
        labelPocet(k)->hide();
        staticTextPocet(k)->hide();
    }
}

void TFormMain::ShowFilters()
{
    for (QWidget *w : std::initializer_list<QWidget *>{DBLookupComboBox2, DBLookupComboBox3, DBLookupComboBox4, CheckBox1,
                                                       LabelFilter1, LabelFilter2, LabelFilter3, LabelHledat, EditHledat})
        w->show();
}

void TFormMain::HideFilters()
{
    // Leaving filter mode makes the three list conditions neutral. The views
    // that leave it load their own listing right afterwards, so these runs
    // only compose the filtered view instead of reading it.
    // The quick search ends with filter mode as well.
    clearSearch();
    ++m_composeOnly;
    StornoBtn1Click();
    StornoBtn2Click();
    StornoBtn3Click();
    --m_composeOnly;
    for (QWidget *w :
         std::initializer_list<QWidget *>{DBLookupComboBox2, DBLookupComboBox3, DBLookupComboBox4, CheckBox1, LabelFilter1,
                                          LabelFilter2, LabelFilter3, LabelHledat, EditHledat, StornoBtnHledat})
        w->hide();
}

void TFormMain::ShowSelectedUpravy()
{
    Image1->show();
    EditBtnMain->setEnabled(true);
    DeleteBtnMain->setEnabled(true);
    MenuItem1_2->setEnabled(true);
    MenuItem1_3->setEnabled(true);
    holdReadOnly();
}

void TFormMain::HideSelectedUpravy()
{
    m_selectedId = -1;
    Image1->hide();
    EditBtnMain->setEnabled(false);
    DeleteBtnMain->setEnabled(false);
    MenuItem1_2->setEnabled(false);
    MenuItem1_3->setEnabled(false);
}

void TFormMain::ShowCasove()
{
    for (QWidget *w : std::initializer_list<QWidget *>{DateTimePickerDatvznOd, DateTimePickerDatvznDo, DatumOdLabel, DatumDoLabel,
                                                       LabelPocet9, LabelPocet10, timeChart()})
        w->show();
    placeControls();
}

void TFormMain::HidePanels()
{
    HideStats();
    HideFilters();
    HideSelectedUpravy();
    Image1->hide();
    StaticTextStatistika->hide();
    StaticTextWelcome->hide();
}

void TFormMain::HideCasove()
{
    const QDate today = Clock::today();
    setPickerDate(DateTimePickerDatvznOd, today);
    setPickerDate(DateTimePickerDatvznDo, today);
    for (QWidget *w : std::initializer_list<QWidget *>{DateTimePickerDatvznOd, DateTimePickerDatvznDo, DatumOdLabel, DatumDoLabel,
                                                       LabelPocet9, LabelPocet10, StaticTextPocet9, StaticTextPocet10})
        w->hide();
    if (GrafCasovy && !GrafCasovy->isHidden()) {
        GrafCasovy->hide();
        placeControls();
    }
}

// ------------------------------------------------------------------ views --

void TFormMain::MenuItem2_1Click()
{
    TRADE = false;
    HideStats();
    HideFilters();
    HideSelectedUpravy();
    DBLookupComboBox1->hide();
    LabelPocet1->hide();
    StaticTextPocet1->hide();
    EditBtnMain->show();
    DeleteBtnMain->show();
    Image1->hide();
    StaticTextStatistika->hide();
    StaticTextWelcome->hide();
    HideCasove();
    protectedBlock(dataMessage, [this] {
        loadListing(View::whole(), LZAZNAMY);
        SORTED = false;
        DBGridMain->show();
        EditBtnMain->show();
        DeleteBtnMain->show();
    });
}

void TFormMain::MenuItem2_2Click()
{
    TRADE = false;
    HideStats();
    HideSelectedUpravy();
    Image1->hide();
    StaticTextStatistika->hide();
    StaticTextWelcome->hide();
    HideCasove();
    protectedBlock(dataMessage, [this] {
        prepareFilterPanel();
        SORTED = true;
        loadListing(View::whole(), LPOMZAZNAMY);
        ShowFilters();
        DBGridMain->show();
        EditBtnMain->show();
        DeleteBtnMain->show();
        showCount();
    });
}

void TFormMain::MenuItem2_3Click()
{
    protectedBlock(dataMessage, [this] {
        HidePanels();
        HideCasove();
        SORTED = true;
        TRADE = true;
        loadListing(View::exchange(), LPOMZAZNAMY);
        DBGridMain->show();
        EditBtnMain->show();
        DeleteBtnMain->show();
        showCount();
    });
}

void TFormMain::showCount()
{
    StaticTextPocet1->setText(QString::number(LPOMZAZNAMY.size()));
    StaticTextPocet1->show();
    LabelPocet1->show();
}

// ---------------------------------------------------------------- filters --

void TFormMain::fillFilterList(const QString &table, TIDStringList &list, QComboBox *combo)
{
    const QSignalBlocker block(combo);
    MySQL57Connection1.forEachRow(QStringLiteral("select * from ") + table, {}, [&](const QSqlQuery &q) {
        const QString text = q.value(1).toString();
        list.append(TIDString{static_cast<int16_t>(q.value(0).toInt()), text});
        combo->addItem(text);
    });
    combo->setCurrentIndex(-1);
    combo->clearEditText();
}

void TFormMain::prepareFilterPanel()
{
    for (QComboBox *c : {DBLookupComboBox2, DBLookupComboBox3, DBLookupComboBox4})
        enableTyping(c);
    LZNACKY.clear();
    {
        const QSignalBlocker block(DBLookupComboBox2);
        DBLookupComboBox2->clear();
    }
    LVELIKOSTI.clear();
    {
        const QSignalBlocker block(DBLookupComboBox3);
        DBLookupComboBox3->clear();
    }
    LJAZYKY.clear();
    {
        const QSignalBlocker block(DBLookupComboBox4);
        DBLookupComboBox4->clear();
    }
    // The lists start empty, so no list condition may stay in force: a
    // condition left from an earlier filter run would narrow the listing
    // without any list showing it or any cancel button to remove it.
    ZNACKATEXT = VELIKOSTTEXT = JAZYKTEXT = QStringLiteral("1");
    ZNACKAHODNOTA.clear();
    VELIKOSTHODNOTA.clear();
    JAZYKHODNOTA.clear();
    for (QPushButton *b : {StornoBtn1, StornoBtn2, StornoBtn3})
        b->hide();
    clearSearch();

    fillFilterList(QStringLiteral("znacky"), LZNACKY, DBLookupComboBox2);
    fillFilterList(QStringLiteral("velikosti"), LVELIKOSTI, DBLookupComboBox3);
    fillFilterList(QStringLiteral("jazyky"), LJAZYKY, DBLookupComboBox4);

    // Unticking runs the advertising handler; the view loads the whole
    // collection right afterwards, so that run only composes its view.
    ++m_composeOnly;
    CheckBox1->setChecked(false);
    --m_composeOnly;
}

void TFormMain::runFilterListing(const View &view)
{
    if (m_composeOnly > 0) {
        LPOMZAZNAMY.clear();
        m_model->clear();
        m_gridView.reset();
        m_gridTarget = nullptr;
        setView(view);
        endSelectionUnlessCurrent();
        return;
    }
    if (m_gridView && m_gridTarget == &LPOMZAZNAMY && m_gridView->sameRows(view)) {
        // The conditions select the rows the grid already holds.
        setView(view);
        m_gridView = view;
        m_model->setLabelled(view.labelled);
        return;
    }
    loadListing(view, LPOMZAZNAMY);
}

void TFormMain::DBLookupComboBox2Change()
{
    Image1->hide();
    HideSelectedUpravy();

    struct Filter {
        QComboBox *combo;
        const TIDStringList *list;
        QString *text;
        QString *value;
        const char *column;
    };
    const Filter filters[3] = {
        {DBLookupComboBox2, &LZNACKY, &ZNACKATEXT, &ZNACKAHODNOTA, "zaznamy.znacka="},
        {DBLookupComboBox3, &LVELIKOSTI, &VELIKOSTTEXT, &VELIKOSTHODNOTA, "zaznamy.velikost="},
        {DBLookupComboBox4, &LJAZYKY, &JAZYKTEXT, &JAZYKHODNOTA, "zaznamy.jazyk="},
    };
    for (const Filter &f : filters) {
        const QString text = f.combo->currentText();
        if (text.trimmed().isEmpty()) {
            // An emptied list cancels its condition: no rows are filtered
            // under an empty box.
            f.value->clear();
        } else {
            // A text that is no entry's (still being typed) keeps the condition.
            const int i = IndexDleInfo(text, *f.list);
            if (i >= 0)
                *f.value = idText((*f.list)[i].id);
        }
        *f.text = f.value->isEmpty() ? QStringLiteral("1") : QString::fromLatin1(f.column);
    }

    protectedBlock(Messages::loadFile(), [this] {
        SORTED = true;
        runFilterListing(View::filtered(filterConditions(), true));
    });

    showCount();
    // A cancel button shows while its list has a selected item or its
    // condition is in force, so no condition is ever active unseen.
    StornoBtn1->setVisible(selectedItem(DBLookupComboBox2) != -1 || !ZNACKAHODNOTA.isEmpty());
    StornoBtn2->setVisible(selectedItem(DBLookupComboBox3) != -1 || !VELIKOSTHODNOTA.isEmpty());
    StornoBtn3->setVisible(selectedItem(DBLookupComboBox4) != -1 || !JAZYKHODNOTA.isEmpty());
}

void TFormMain::CheckBox1Change()
{
    // The listing changes under the selection: it ends with the preview.
    HideSelectedUpravy();
    protectedBlock(dataMessage, [this] {
        const bool ticked = CheckBox1->isChecked();
        if (ticked) {
            REKLAMATEXT = QStringLiteral("reklama=");
            REKLAMAHODNOTA = QStringLiteral("1");
        } else {
            REKLAMATEXT.clear();
            REKLAMAHODNOTA = QStringLiteral("1");
        }
        runFilterListing(View::filtered(filterConditions(), ticked));
        showCount();
    });
}

void TFormMain::StornoBtn1Click()
{
    clearSelection(DBLookupComboBox2);
    ZNACKAHODNOTA.clear();
    ZNACKATEXT = QStringLiteral("1");
    DBLookupComboBox2Change();
}

void TFormMain::StornoBtn2Click()
{
    clearSelection(DBLookupComboBox3);
    VELIKOSTHODNOTA.clear();
    VELIKOSTTEXT = QStringLiteral("1");
    DBLookupComboBox2Change();
}

void TFormMain::StornoBtn3Click()
{
    clearSelection(DBLookupComboBox4);
    JAZYKHODNOTA.clear();
    JAZYKTEXT = QStringLiteral("1");
    DBLookupComboBox2Change();
}

// ----------------------------------------------------------- quick search --

void TFormMain::clearSearch()
{
    TimerHledat->stop();
    {
        const QSignalBlocker block(EditHledat);
        EditHledat->clear();
    }
    HLEDANASLOVA.clear();
    StornoBtnHledat->hide();
}

void TFormMain::EditHledatChange()
{
    TimerHledat->stop();
    const QStringList words = searchWords(EditHledat->text());
    StornoBtnHledat->setVisible(!EditHledat->text().isEmpty());
    // Blanks added or a word retyped as it was: the listing stands.
    if (words == HLEDANASLOVA)
        return;
    HLEDANASLOVA = words;
    Image1->hide();
    HideSelectedUpravy();
    protectedBlock(dataMessage, [this] {
        SORTED = true;
        // The display keeps the labels or codes it shows.
        runFilterListing(View::filtered(filterConditions(), m_view.labelled));
    });
    showCount();
}

void TFormMain::StornoBtnHledatClick()
{
    {
        const QSignalBlocker block(EditHledat);
        EditHledat->clear();
    }
    EditHledatChange();
}

// --------------------------------------------------------- visible columns --

void TFormMain::MenuItem2_4Click(int k)
{
    if (k < 1 || k > ColumnCount)
        return;
    QAction *item = MenuItem2_4_items[k - 1];
    // Items address their own column (the one their caption names), wherever
    // the user has dragged it.
    if (m_columnMarks[k - 1]) {
        m_columnMarks[k - 1] = false;
        item->setChecked(false);
        DBGridMain->setColumnHidden(k - 1, true);
    } else {
        DBGridMain->setColumnHidden(k - 1, false);
        m_columnMarks[k - 1] = true;
        item->setChecked(true);
    }
}
