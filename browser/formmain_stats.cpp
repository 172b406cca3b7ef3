// Statistics views: the overall counts, the time view with its date range,
// and the two hidden listings by brand and by size.

#include "browser/formmain.h"
#include "widgets/actions.h"
#include "records/clock.h"
#include "connection/errors.h"
#include "listing/charts.h"
#include "listing/statistics.h"
#include "charts/formgrafy.h"
#include "widgets/chartviews.h"

#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>

#include <algorithm>

using namespace Listing;

namespace {
const QString dataMessage = Messages::loadData();

// The seven single-figure statements of "Komplet" and the value control each
// one fills; the eighth figure is the number of can kinds held exactly once.
struct Figure {
    const char *sql;
    int control;   // StaticTextPocet<control>
};
const Figure figures[] = {
    {"SELECT count(id) from zaznamy", 11},
    {"SELECT count(distinct znacka) from zaznamy", 2},
    {"SELECT count(zaznamy.id) from zaznamy LEFT JOIN velikosti ON zaznamy.velikost = velikosti.ID where velikosti.velikost='500' ",
     3},
    {"SELECT count(zaznamy.id) from zaznamy LEFT JOIN velikosti ON zaznamy.velikost = velikosti.ID where velikosti.velikost='250' ",
     4},
    {"SELECT count(distinct jazyk) from zaznamy", 5},
    {"SELECT count(id) from zaznamy where reklama=1", 6},
    {"SELECT count(id) from zaznamy where energy=1", 7},
};

// A count statement's figure: column 0 of its one row, as an integer.
qint64 countOf(Database &db, const QString &sql)
{
    const QVariant v = db.scalar(sql);
    if (!v.isValid())
        throw AppError(QStringLiteral("no row: ") + sql);
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (!ok)
        throw AppError(QStringLiteral("not a number: ") + sql);
    return n;
}

// Limits set by the program: a picker whose date falls outside them moves
// it inside, and that move is not the user's change.
void setPickerMinimum(QDateEdit *picker, const QDate &date)
{
    const QSignalBlocker block(picker);
    picker->setMinimumDate(date);
}

void setPickerMaximum(QDateEdit *picker, const QDate &date)
{
    const QSignalBlocker block(picker);
    picker->setMaximumDate(date);
}

// Drops the limits an earlier range left on a picker.
void clearPickerLimits(QDateEdit *picker)
{
    const QSignalBlocker block(picker);
    picker->clearMinimumDate();
    picker->clearMaximumDate();
}

// The hidden listings by one lookup list.
struct LookupView {
    const char *sortBy;   // SORTBY while the view owns DBLookupComboBox1
    const char *fill;     // statement that fills the list
    const char *column;   // condition: column "=" id
    bool labelled;        // labelled display statement when the list changes
};
const LookupView brandView{"znacky", "select * from znacky", "zaznamy.znacka=", true};
const LookupView sizeView{"velikosti", "select * from velikosti", "zaznamy.velikost=", false};

// The view of the list entry whose text the list shows, or none when the
// text is no entry of the list.
std::optional<View> lookupListing(const LookupView &v, const QString &text, const TIDStringList &list, bool labelled)
{
    const int i = IndexDleInfo(text, list);
    if (i < 0)
        return std::nullopt;
    return View::where(QString::fromLatin1(v.column) + idText(list[i].id), labelled);
}
}

void TFormMain::connectStatisticsControls()
{
    // The captions keep their places; the values move right just as far as
    // the widest caption of their column needs, so no caption is cut off or
    // broken over two lines.
    auto design = [this](QWidget *w) -> QRect * {
        for (Anchored &a : m_anchored)
            if (a.widget == w)
                return &a.design;
        return nullptr;
    };
    auto fitColumn = [&](std::initializer_list<int> pairs, int rightLimit) {
        int widest = 0;
        for (int k : pairs)
            widest = std::max(widest, labelPocet(k)->fontMetrics().horizontalAdvance(labelPocet(k)->text()));
        for (int k : pairs) {
            QRect *label = design(labelPocet(k));
            QRect *value = design(staticTextPocet(k));
            if (!label || !value)
                continue;
            const int valueLeft = std::min(std::max(value->left(), label->left() + widest + 10), rightLimit);
            if (label->left() + widest + 10 > valueLeft)
                continue;   // no room: the caption keeps its lines
            labelPocet(k)->setWordWrap(false);
            labelPocet(k)->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            *label = QRect(label->left(), value->top(), valueLeft - 4 - label->left(), value->height());
            *value = QRect(valueLeft, value->top(), value->right() - valueLeft + 1, value->height());
        }
    };
    fitColumn({11, 2, 3, 4, 5, 6, 7, 8}, 600);
    // the right-hand values need about 60 pixels up to the window's edge
    fitColumn({9, 10, 1}, 1130);
    placeControls();

    for (QDateEdit *picker : {DateTimePickerDatvznOd, DateTimePickerDatvznDo}) {
        picker->setDisplayFormat(Statistics::pickerFormat(QLocale().dateFormat(QLocale::ShortFormat)));
        picker->setCalendarPopup(true);
        // A typed date counts once it is complete (Enter or leaving the
        // picker), not at every keystroke; the calendar and the arrow keys
        // change it at once.
        picker->setKeyboardTracking(false);
    }
    // Dates and limits the program sets are set with the signals blocked,
    // so only the user's changes arrive.
    connect(DateTimePickerDatvznOd, &QDateEdit::dateChanged, this, [this] { DateTimePickerDatvznOdChange(); });
    connect(DateTimePickerDatvznDo, &QDateEdit::dateChanged, this, [this] { DateTimePickerDatvznDoChange(); });
    connect(DBLookupComboBox1, &QComboBox::editTextChanged, this, [this] { DBLookupComboBox1Change(); });
}

// ---------------------------------------------------------------- Komplet --

void TFormMain::MenuItem3_3Click()
{
    TRADE = false;
    Image1->hide();
    StaticTextStatistika->show();
    StaticTextWelcome->hide();
    EditBtnMain->hide();
    DeleteBtnMain->hide();
    HideFilters();
    HideStats();
    HideSelectedUpravy();
    DBGridMain->hide();
    HideCasove();

    const bool done = protectedBlock(dataMessage, [this] {
        for (const Figure &f : figures)
            staticTextPocet(f.control)->setText(QString::number(countOf(MySQL57Connection1, QString::fromUtf8(f.sql))));
        // The server counts the rows of the unique-kinds query instead of
        // sending them all.
        StaticTextPocet8->setText(QString::number(countOf(MySQL57Connection1, uniqueKindsCountStatement())));
    });
    if (done)
        ShowStats();
}

// ------------------------------------------------------------- time view --

// N, the averages per day and month and the chart of the time view's
// listing (LPOMZAZNAMY): "Časová" counts from the earliest date of entry
// listed up to today (and the pickers then show that span), a range between
// the pickers' two dates.
void TFormMain::showTimeFigures(TimeFigures figures)
{
    const qint64 n = LPOMZAZNAMY.size();
    QDate from = DateTimePickerDatvznOd->date();
    QDate to = DateTimePickerDatvznDo->date();
    Statistics::Averages a;
    if (figures == TimeFigures::UpToToday) {
        QDate earliest = Statistics::earliestStart();
        for (qsizetype i = 0; i < n; ++i) {
            const QDate d = LPOMZAZNAMY.date(i, TZaznamList::Datvzn);
            if (d.isValid() && d < earliest)
                earliest = d;
        }
        a = Statistics::averagesSince(n, earliest, Clock::now());
        // The pickers show the range the figures cover: from the earliest
        // date of entry (today when nothing was added yet) to today.
        to = Clock::today();
        from = n > 0 ? earliest : to;
        setPickerDate(DateTimePickerDatvznOd, from);
        setPickerDate(DateTimePickerDatvznDo, to);
    } else {
        a = Statistics::averagesBetween(n, from, to);
    }
    LabelPocet1->show();
    StaticTextPocet1->show();
    StaticTextPocet1->setText(QString::number(n));
    StaticTextPocet9->setText(a.perDay);
    StaticTextPocet9->show();
    StaticTextPocet10->setText(a.perMonth);
    StaticTextPocet10->show();
    showTimeChart(from, to, Charts::readUndated(MySQL57Connection1));
}

void TFormMain::showListingCounts()
{
    if (StaticTextPocet1->isHidden())
        return;   // the view shows no count ("Celá sbírka", "Komplet")
    if (DateTimePickerDatvznOd->isHidden()) {
        showCount();
        return;
    }
    // The time view lists either everything up to today or the range its
    // pickers show; the statement of its listing tells which.
    const bool range =
        m_view.condition == Statistics::conditionBetween(DateTimePickerDatvznOd->date(), DateTimePickerDatvznDo->date());
    showTimeFigures(range ? TimeFigures::Range : TimeFigures::UpToToday);
}

void TFormMain::MenuItem3_4Click()
{
    TRADE = false;
    HidePanels();

    protectedBlock(dataMessage, [this] {
        const QDate today = Clock::today();
        // A range chosen before does not bound the new one.
        clearPickerLimits(DateTimePickerDatvznOd);
        clearPickerLimits(DateTimePickerDatvznDo);
        setPickerDate(DateTimePickerDatvznOd, today);
        setPickerDate(DateTimePickerDatvznDo, today);

        SORTED = true;
        loadListing(View::where(Statistics::conditionUpTo(today)), LPOMZAZNAMY);
        showTimeFigures(TimeFigures::UpToToday);
        ShowCasove();
        DBGridMain->show();
        EditBtnMain->show();
        DeleteBtnMain->show();
    });
}

void TFormMain::showTimeChart(const QDate &from, const QDate &to, qint64 undated)
{
    // The bars count the listed records, so they add up to the count shown.
    QMap<QDate, qint64> perDay;
    for (qsizetype i = 0; i < LPOMZAZNAMY.size(); ++i) {
        const QDate d = LPOMZAZNAMY.date(i, TZaznamList::Datvzn);
        if (d.isValid())
            ++perDay[d];
    }
    const Charts::Step step = Charts::stepFor(from, to);
    QString title = step == Charts::Step::Day ? QStringLiteral("Přidané plechovky po dnech")
                                              : QStringLiteral("Přidané plechovky po měsících");
    if (undated > 0)
        title += QStringLiteral(" (bez data: %1)").arg(undated);
    ChartViews::showTime(timeChart(), Charts::timeBuckets(perDay, from, to, step), step, title);
}

void TFormMain::showRange(RangeEnd changed)
{
    TRADE = false;
    HidePanels();

    protectedBlock(dataMessage, [this, changed] {
        // The start never lies after the end: each picker bounds the other.
        if (changed == RangeEnd::Start)
            setPickerMinimum(DateTimePickerDatvznDo, DateTimePickerDatvznOd->date());
        else
            setPickerMaximum(DateTimePickerDatvznOd, DateTimePickerDatvznDo->date());
        const QDate from = DateTimePickerDatvznOd->date();
        const QDate to = DateTimePickerDatvznDo->date();

        SORTED = true;
        loadListing(View::where(Statistics::conditionBetween(from, to)), LPOMZAZNAMY);
        showTimeFigures(TimeFigures::Range);
        DBGridMain->show();
        EditBtnMain->show();
        DeleteBtnMain->show();
    });
}

void TFormMain::DateTimePickerDatvznOdChange()
{
    showRange(RangeEnd::Start);
}
void TFormMain::DateTimePickerDatvznDoChange()
{
    showRange(RangeEnd::End);
}

// ------------------------------------------------------------------ charts --

void TFormMain::MenuItemGrafyClick()
{
    protectedBlock(dataMessage, [this] {
        TFormGrafy grafy(MySQL57Connection1, this);
        grafy.Refresh();
        grafy.exec();
    });
}

// ---------------------------------------------------------- hidden views --
//
// An empty lookup table leaves the list without entries: the view then lists
// nothing (condition "0", so OLDSQL and OLDSQLSHOW still describe the empty
// grid and Refresh keeps it empty) and shows N = 0. A text typed into the
// list that is no entry of it changes nothing: the listing, the array and
// the count stay as they were until the text names an entry.

void TFormMain::openLookupView(bool brands)
{
    const LookupView &v = brands ? brandView : sizeView;
    TIDStringList &list = brands ? LZNACKY : LVELIKOSTI;
    const bool showRecordButtons = brands;   // the size view offers no record actions

    TRADE = false;
    HidePanels();
    HideCasove();

    protectedBlock(dataMessage, [&] {
        SORTBY = QString::fromLatin1(v.sortBy);
        list.clear();
        enableTyping(DBLookupComboBox1);
        {
            const QSignalBlocker block(DBLookupComboBox1);
            DBLookupComboBox1->clear();
            MySQL57Connection1.forEachRow(QString::fromLatin1(v.fill), {}, [&](const QSqlQuery &q) {
                const QString text = q.value(1).toString();
                list.append(TIDString{static_cast<int16_t>(q.value(0).toInt()), text});
                DBLookupComboBox1->addItem(text);
            });
            if (DBLookupComboBox1->count() > 0)
                DBLookupComboBox1->setCurrentIndex(0);
            else
                DBLookupComboBox1->clearEditText();
        }

        // The brand view's display is labelled, and so is the first listing
        // of the size view; only the size view's list changes use the
        // unlabelled display.
        const std::optional<View> view = lookupListing(v, DBLookupComboBox1->currentText(), list, true);
        SORTED = true;
        loadListing(view ? *view : View::where(QStringLiteral("0")), LPOMZAZNAMY);

        StaticTextPocet1->setText(QString::number(LPOMZAZNAMY.size()));
        DBLookupComboBox1->show();
        LabelPocet1->show();
        StaticTextPocet1->show();
        DBGridMain->show();
        if (showRecordButtons) {
            EditBtnMain->show();
            DeleteBtnMain->show();
        }
    });
}

void TFormMain::MenuItem3_1Click()
{
    openLookupView(true);
}
void TFormMain::MenuItem3_2Click()
{
    openLookupView(false);
}

void TFormMain::DBLookupComboBox1Change()
{
    Image1->hide();
    HideSelectedUpravy();
    protectedBlock(dataMessage, [this] {
        const LookupView *v = nullptr;
        const TIDStringList *list = nullptr;
        if (SORTBY == QLatin1String(brandView.sortBy)) {
            v = &brandView;
            list = &LZNACKY;
        } else if (SORTBY == QLatin1String(sizeView.sortBy)) {
            v = &sizeView;
            list = &LVELIKOSTI;
        } else {
            return;
        }
        const std::optional<View> view = lookupListing(*v, DBLookupComboBox1->currentText(), *list, v->labelled);
        if (!view)
            return;
        SORTED = true;
        loadListing(*view, LPOMZAZNAMY);
        StaticTextPocet1->setText(QString::number(LPOMZAZNAMY.size()));
    });
}
