/*
 * Runs the catalogue check, shows its findings as a tree and starts repairs from them.
 * StartBtnClick calls run(), which calls back progress(); that keeps the window alive and returns
 * false once m_cancel is set. The result replaces m_report, from which showReport builds the tree
 * and updateButtons takes the counts on the buttons. Tree rows hold indexes into
 * m_report.findings, so a new report needs a new tree. A repair works on its own copy of the
 * findings, asks first, and is followed by a new check, because the old report no longer fits.
 */
#include "maintenance/formkontrola.h"
#include "widgets/actions.h"

#include "connection/database.h"
#include "connection/errors.h"
#include "pictures/scanowners.h"
#include "pictures/scanstore.h"
#include "editor/formnovyzaznam.h"
#include "widgets/dialogs.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

using namespace CatalogueCheck;

namespace {
const QString kTitle = QStringLiteral("Kontrola katalogu");
constexpr const char *kAction = "kontrola katalogu";   // its name in the log
// The longest list of names a question shows; the rest is counted.
constexpr int kListedInQuestion = 15;

// Keeps a question or message short enough for the screen: of 18 items the first 15 are shown,
// followed by "… a 3 dalších". With 15 or fewer nothing is added.
QString listed(const QStringList &items)
{
    QStringList shown = items.mid(0, kListedInQuestion);
    if (items.size() > kListedInQuestion)
        shown << QStringLiteral("… a %1 dalších").arg(items.size() - kListedInQuestion);
    return shown.join(QLatin1Char('\n'));
}

// A finding about records (a missing or damaged picture, a missing lookup
// row...): "Upravit záznam..." opens its first record in the editor.
bool aboutRecord(const Finding *f)
{
    // Accepts null, so the result of findingOf can be passed straight in, for a heading or when
    // nothing is selected.
    return f && !f->recordIds.isEmpty();
}

// What was done comes first, then what failed with its prefix; the limit of listed applies to both
// together.
QString resultText(const RepairResult &r)
{
    QStringList lines = r.done;
    for (const QString &s : r.failed)
        lines << QStringLiteral("Neprovedeno: ") + s;
    return listed(lines);
}
}

TFormKontrola::TFormKontrola(Database &db, QWidget *parent)
    : QDialog(parent)
    , m_db(db)
{
    setObjectName(QStringLiteral("FormKontrola"));
    setWindowTitle(kTitle);
    buildWindow();
    // Four of the repair buttons are created without text; this gives them their captions with a
    // count of 0 and disables what needs a report.
    updateButtons();
}

void TFormKontrola::buildWindow()
{
    resize(760, 520);
    auto *layout = new QVBoxLayout(this);

    auto *intro = new QLabel(QStringLiteral("Kontrola porovná záznamy s obrázky ve složce scan a se seznamy hodnot. "
                                            "Sama nic nemění; opravy nabídne jen tam, kde jsou bezpečné, a na každou se zeptá."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto *top = new QHBoxLayout;
    CheckBoxDukladna = new QCheckBox(QStringLiteral("Důkladná kontrola (každý obrázek celý přečíst, trvá déle)"), this);
    CheckBoxDukladna->setObjectName(QStringLiteral("CheckBoxDukladna"));
    StartBtn = new QPushButton(QStringLiteral("Zkontrolovat"), this);
    StartBtn->setObjectName(QStringLiteral("StartBtn"));
    // Reserves room for the longer caption the button gets after a check, so the row does not
    // shift when the text changes.
    StartBtn->setMinimumWidth(StartBtn->fontMetrics().horizontalAdvance(QStringLiteral("Zkontrolovat znovu")) + 32);
    top->addWidget(CheckBoxDukladna, 1);
    top->addWidget(StartBtn);
    layout->addLayout(top);

    auto *run = new QHBoxLayout;
    ProgressBarKontrola = new QProgressBar(this);
    ProgressBarKontrola->setObjectName(QStringLiteral("ProgressBarKontrola"));
    // An empty bar at rest. A range of 0 to 0 would show the moving busy bar instead.
    ProgressBarKontrola->setRange(0, 1);
    ProgressBarKontrola->setValue(0);
    CancelBtn = new QPushButton(QStringLiteral("Zrušit"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    run->addWidget(ProgressBarKontrola, 1);
    run->addWidget(CancelBtn);
    layout->addLayout(run);

    LabelStav = new QLabel(this);
    LabelStav->setObjectName(QStringLiteral("LabelStav"));
    LabelStav->setWordWrap(true);
    layout->addWidget(LabelStav);

    TreeNalezy = new QTreeWidget(this);
    TreeNalezy->setObjectName(QStringLiteral("TreeNalezy"));
    TreeNalezy->setHeaderHidden(true);
    TreeNalezy->setColumnCount(1);
    TreeNalezy->setUniformRowHeights(true);
    TreeNalezy->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(TreeNalezy, 1);

    auto *repairs = new QHBoxLayout;
    ThumbBtn = new QPushButton(this);
    ThumbBtn->setObjectName(QStringLiteral("ThumbBtn"));
    MoveBtn = new QPushButton(this);
    MoveBtn->setObjectName(QStringLiteral("MoveBtn"));
    EditRecordBtn = new QPushButton(QStringLiteral("Upravit záznam..."), this);
    EditRecordBtn->setObjectName(QStringLiteral("EditRecordBtn"));
    EditRecordBtn->setToolTip(QStringLiteral("Otevře záznam vybraného nálezu v editoru, kde ho lze opravit."));
    DeleteValuesBtn = new QPushButton(this);
    DeleteValuesBtn->setObjectName(QStringLiteral("DeleteValuesBtn"));
    MergeValuesBtn = new QPushButton(this);
    MergeValuesBtn->setObjectName(QStringLiteral("MergeValuesBtn"));
    CloseBtn = new QPushButton(QStringLiteral("Zavřít"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    for (QPushButton *b : {ThumbBtn, MoveBtn, EditRecordBtn, DeleteValuesBtn, MergeValuesBtn})
        repairs->addWidget(b);
    repairs->addStretch(1);
    repairs->addWidget(CloseBtn);
    layout->addLayout(repairs);

    connect(StartBtn, &QPushButton::clicked, this, [this] { StartBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(ThumbBtn, &QPushButton::clicked, this, [this] { ThumbBtnClick(); });
    connect(MoveBtn, &QPushButton::clicked, this, [this] { MoveBtnClick(); });
    connect(EditRecordBtn, &QPushButton::clicked, this, [this] { EditRecordBtnClick(); });
    connect(DeleteValuesBtn, &QPushButton::clicked, this, [this] { DeleteValuesBtnClick(); });
    connect(MergeValuesBtn, &QPushButton::clicked, this, [this] { MergeValuesBtnClick(); });
    // Goes through the overridden reject, the same way as Esc or the title bar, so the rule about
    // a running check sits in one place.
    connect(CloseBtn, &QPushButton::clicked, this, [this] { reject(); });
    // Only EditRecordBtn depends on the selected row; the other repairs act on the whole report.
    connect(TreeNalezy, &QTreeWidget::currentItemChanged, this, [this] { updateButtons(); });
    // A double click on a heading does nothing more than the tree's own reaction, since findingOf
    // gives null for it.
    connect(TreeNalezy, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (aboutRecord(findingOf(item)))
            EditRecordBtnClick();
    });
}

void TFormKontrola::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The flag is cleared first, so showing the window again does not start another check. The
    // zero timer lets the show event finish before the check takes over.
    if (m_startWhenShown) {
        m_startWhenShown = false;
        QTimer::singleShot(0, this, [this] { StartBtnClick(); });
    }
}

// CloseBtn is disabled during a check, but Esc and the title bar still lead here. The window must
// stay until run() has returned, as its progress callback uses this object; StartBtnClick then
// does the closing.
void TFormKontrola::reject()
{
    // Closing during a check stops it first; the window closes once it has stopped.
    if (m_running) {
        m_cancel = true;
        m_closeWhenStopped = true;
        return;
    }
    QDialog::reject();
}

// Called by the check at its steps; returning false asks it to stop. Handlers can run from within
// this call, which is why they test m_running.
bool TFormKontrola::progress(const Progress &p)
{
    // Ahead of the time limit below, so the observer sees every call and not just those that are
    // drawn.
    if (progressObserver)
        progressObserver(p);
    // The window is brought up to date a few times a second, not at every item.
    if (!m_shown.isValid() || m_shown.elapsed() >= 50) {
        m_shown.restart();
        if (p.total > 0) {
            ProgressBarKontrola->setRange(0, 1000);
            // Scaled to thousandths, so the range does not depend on the number of items: 250 of
            // 2000 gives 125.
            ProgressBarKontrola->setValue(int(p.done * 1000 / p.total));
            LabelStav->setText(QStringLiteral("%1 %2 z %3").arg(p.phase).arg(p.done).arg(p.total));
        } else {
            ProgressBarKontrola->setRange(0, 0);   // busy: the amount is not known yet
            LabelStav->setText(p.done > 0 ? QStringLiteral("%1 %2").arg(p.phase).arg(p.done) : p.phase);
        }
        // Delivers the clicks on CancelBtn and the attempts to close. Without it m_cancel could
        // not be set while the check is running.
        QCoreApplication::processEvents();
    }
    // Read after the events, so a click handled just now takes effect in this very call.
    return !m_cancel;
}

// Runs one whole check and returns when it has finished, failed or been cancelled. The repairs
// call it too, so what they leave behind is seen at once.
void TFormKontrola::StartBtnClick()
{
    // progress() lets events through, so this could be entered again during a check.
    if (m_running)
        return;
    m_running = true;
    m_cancel = false;
    // An invalid timer makes the first call of progress() draw at once instead of waiting for 50
    // ms to pass.
    m_shown.invalidate();
    // Needs m_running already set: it turns on CancelBtn and turns off the start and the repairs,
    // whose counts would still come from the previous report.
    updateButtons();
    TreeNalezy->clear();
    Options options;
    options.thorough = CheckBoxDukladna->isChecked();
    const bool ok = runAction(this, kAction,
                              FailureWords{QStringLiteral("Kontrolu nelze provést."), Messages::connection(),
                                           [](const QString &m) { return QStringLiteral("Kontrolu nelze provést: %1").arg(m); }},
                              [&] { m_report = run(m_db, options, [this](const Progress &p) { return progress(p); }); });
    m_running = false;
    // A cancelled check that returned normally still counts as a report; showReport adds that it
    // is incomplete. After a failure the report is emptied, so no old findings remain for the
    // repairs.
    m_hasReport = ok;
    if (!ok)
        m_report = Report{};
    // Leaves the busy state progress() may have set. The bar ends full only after a check that ran
    // to its end.
    ProgressBarKontrola->setRange(0, 1);
    ProgressBarKontrola->setValue(ok && !m_report.cancelled ? 1 : 0);
    showReport();
    updateButtons();
    // Carries out the closing that reject() put off. It must come after run() has returned and
    // m_running is false.
    if (m_closeWhenStopped) {
        m_closeWhenStopped = false;
        QDialog::reject();
    }
}

void TFormKontrola::CancelBtnClick()
{
    // Only sets the flag; the check stops when progress() next returns false.
    if (m_running)
        m_cancel = true;
}

// Rebuilds the tree and the status line from m_report. Without a report the tree stays empty and
// the label says that the check did not take place.
void TFormKontrola::showReport()
{
    TreeNalezy->clear();
    if (!m_hasReport) {
        LabelStav->setText(QStringLiteral("Kontrola neproběhla."));
        return;
    }
    const QStringList lines = reportLines(m_report);
    // value(0) gives an empty string when there are no lines, where at(0) would be out of range.
    QString state = lines.value(0);
    if (m_report.cancelled)
        state += QStringLiteral(" Kontrola byla přerušena, výsledek není úplný.");
    else if (m_report.findings.isEmpty())
        state += QStringLiteral(" Katalog je v pořádku.");
    else
        state += QStringLiteral(" Nalezeno: %1.").arg(countText(m_report.findings.size(), "problém", "problémy", "problémů"));
    LabelStav->setText(state);

    // The order of kinds() decides the order of the groups; a kind without findings gets no
    // heading.
    for (Kind k : kinds()) {
        const int n = m_report.count(k);
        if (n == 0)
            continue;
        auto *group = new QTreeWidgetItem(TreeNalezy, {QStringLiteral("%1 (%2)").arg(kindTitle(k)).arg(n)});
        QFont bold = group->font(0);
        bold.setBold(true);
        group->setFont(0, bold);
        // Marks a heading. Without it the missing value would read as 0 and findingOf would return
        // the first finding for it.
        group->setData(0, Qt::UserRole, -1);
        for (int i = 0; i < m_report.findings.size(); ++i) {
            const Finding &f = m_report.findings.at(i);
            if (f.kind != k)
                continue;
            auto *item = new QTreeWidgetItem(group, {f.text});
            // The index in the whole report, not within the group: with kinds A, B, A the second
            // row under A holds 2.
            item->setData(0, Qt::UserRole, i);
            item->setToolTip(0, f.text);
        }
        group->setExpanded(true);
    }
    // Not shown after a cancelled check, where an empty list proves nothing about the part that
    // was not reached.
    if (m_report.findings.isEmpty() && !m_report.cancelled) {
        auto *item = new QTreeWidgetItem(TreeNalezy,
                                         {QStringLiteral("✔ Katalog je v pořádku: záznamy, obrázky i seznamy k sobě pasují.")});
        item->setData(0, Qt::UserRole, -1);
    }
}

// The pointer goes into m_report and is valid only until the next check replaces it; do not keep
// it across StartBtnClick.
const Finding *TFormKontrola::findingOf(const QTreeWidgetItem *item) const
{
    if (!item)
        return nullptr;
    const int i = item->data(0, Qt::UserRole).toInt();
    return (i >= 0 && i < m_report.findings.size()) ? &m_report.findings.at(i) : nullptr;
}

// Sets every button from the current state, so call it after a change of m_running, m_hasReport,
// the selection or m_readOnlyReason.
void TFormKontrola::updateButtons()
{
    const bool idle = !m_running;
    StartBtn->setEnabled(idle);
    CheckBoxDukladna->setEnabled(idle);
    CancelBtn->setEnabled(m_running);
    CloseBtn->setEnabled(idle);
    StartBtn->setText(m_hasReport ? QStringLiteral("Zkontrolovat znovu") : QStringLiteral("Zkontrolovat"));

    // While a check runs, m_report is still the previous one, so the counts are taken as 0 and the
    // buttons go off with them.
    const int thumbs = idle && m_hasReport ? int(thumbnailsToMake(m_report).size()) : 0;
    const int files = idle && m_hasReport ? int(filesToMove(m_report).size()) : 0;
    const int values = idle && m_hasReport ? int(unusedLookupValues(m_report).size()) : 0;
    ThumbBtn->setText(QStringLiteral("Vytvořit chybějící náhledy (%1)...").arg(thumbs));
    MoveBtn->setText(QStringLiteral("Přesunout nepoužité soubory (%1)...").arg(files));
    DeleteValuesBtn->setText(QStringLiteral("Smazat nepoužité hodnoty (%1)...").arg(values));
    ThumbBtn->setEnabled(thumbs > 0);
    MoveBtn->setEnabled(files > 0);
    DeleteValuesBtn->setEnabled(values > 0);
    const int twice = idle && m_hasReport ? int(duplicateLookupValues(m_report).size()) : 0;
    MergeValuesBtn->setText(QStringLiteral("Sloučit zdvojené hodnoty (%1)...").arg(twice));
    MergeValuesBtn->setEnabled(twice > 0);
    const Finding *f = findingOf(TreeNalezy->currentItem());
    EditRecordBtn->setEnabled(idle && aboutRecord(f));
    // Has to stay last, since the lines above may just have enabled these buttons.
    if (!m_readOnlyReason.isEmpty())
        for (QPushButton *b : {ThumbBtn, MoveBtn, EditRecordBtn, DeleteValuesBtn, MergeValuesBtn}) {
            b->setEnabled(false);
            b->setToolTip(m_readOnlyReason);
        }
}

// May be called before or after a check: the reason is kept and applied again at each
// updateButtons.
void TFormKontrola::setReadOnly(const QString &reason)
{
    m_readOnlyReason = reason;
    updateButtons();
}

// For repairs that write to the lookup lists. It runs the repair within this call, so the callers'
// lambdas may capture their local variables by reference.
void TFormKontrola::finishValueRepair(const std::function<RepairResult()> &repair)
{
    RepairResult result;
    if (!runAction(this, kAction, Messages::repairFailed(), [&] { result = repair(); })) {
        m_changed = true;   // some values may have changed before the failure
        StartBtnClick();
        return;
    }
    // A repair that did nothing leaves the flag alone, sparing the main window a reload.
    if (!result.done.isEmpty())
        m_changed = true;
    finishRepair(result);
}

// The message comes before the new check, so the user reads what was done before the tree is
// cleared and filled again.
void TFormKontrola::finishRepair(const RepairResult &result)
{
    dialogs().message(this, resultText(result));
    StartBtnClick();
}

void TFormKontrola::ThumbBtnClick()
{
    // A copy of the findings, so the new check at the end can replace m_report without touching
    // the list being worked on.
    const QVector<Finding> todo = thumbnailsToMake(m_report);
    if (m_running || todo.isEmpty())
        return;
    QStringList files;
    // Shows the names of the files to be made, not of the scans: a scan named "A1" is listed as
    // "mini_A1.jpg".
    for (const Finding &f : todo)
        files << QStringLiteral("mini_") + f.scanName + QStringLiteral(".jpg");
    const QString question = QStringLiteral("Vytvořit znovu %1 ze scanů, ke kterým patří? Každý náhled bude mít stejnou velikost "
                                            "jako jeho scan. Do složky scan přibudou tyto soubory, nic jiného se nezmění:\n\n%2")
                                 .arg(countText(todo.size(), "náhled", "náhledy", "náhledů"), listed(files));
    if (!dialogs().confirm(this, kTitle, question))
        return;
    // Works on picture files and gets no database, unlike the other repairs. m_changed stays as it
    // is.
    finishRepair(remakeThumbnails(todo));
}

void TFormKontrola::MoveBtnClick()
{
    const QVector<Finding> todo = filesToMove(m_report);
    if (m_running || todo.isEmpty())
        return;
    QStringList files;
    for (const Finding &f : todo)
        files << f.file;
    // All three texts go in with one arg call. With chained calls a file name containing "%3"
    // would be taken for a placeholder.
    const QString question =
        QStringLiteral("Přesunout %1 ze složky scan do složky %2? Názvy souborů zůstanou stejné a nic se nesmaže; "
                       "soubory tam kdykoli najdete:\n\n%3")
            .arg(countText(todo.size(), "soubor", "soubory", "souborů"), unusedFolder(), listed(files));
    if (!dialogs().confirm(this, kTitle, question))
        return;
    RepairResult result;
    // On failure there is no result to show, but some files may already have been moved, so the
    // check runs again either way.
    if (runAction(this, kAction, Messages::repairFailed(), [&] { result = moveUnusedFiles(m_db, todo); }))
        finishRepair(result);
    else
        StartBtnClick();
}

void TFormKontrola::DeleteValuesBtnClick()
{
    const QVector<Finding> todo = unusedLookupValues(m_report);
    if (m_running || todo.isEmpty())
        return;
    QStringList values;
    // Takes the part of the finding before the first " – ": "X – Y" becomes "X". A text without
    // the separator is used whole.
    for (const Finding &f : todo)
        values << f.text.section(QStringLiteral(" – "), 0, 0);
    const QString question = QStringLiteral("Smazat ze seznamů %1, které žádný záznam nepoužívá? Záznamy se nezmění; "
                                            "hodnota, kterou mezitím začal některý záznam používat, zůstane.\n\n%2")
                                 .arg(countText(todo.size(), "hodnotu", "hodnoty", "hodnot"), listed(values));
    if (!dialogs().confirm(this, QStringLiteral("ODSTRANIT!"), question))
        return;
    // finishValueRepair decides about m_changed and starts the new check, after success and after
    // failure alike.
    finishValueRepair([&] { return deleteUnusedLookupValues(m_db, todo); });
}

void TFormKontrola::MergeValuesBtnClick()
{
    const QVector<Finding> todo = duplicateLookupValues(m_report);
    if (m_running || todo.isEmpty())
        return;
    QStringList values;
    // Here the whole text of each finding is listed, not cut at the dash as for deleting.
    for (const Finding &f : todo)
        values << f.text;
    const QString question =
        QStringLiteral("Sloučit hodnoty, které jsou v seznamu vícekrát? Z každé zůstane ta s nejnižším číslem; "
                       "záznamy, které používají ostatní, dostanou ji a jejich obrázky se přejmenují jako při "
                       "přejmenování hodnoty. Hodnotu, u které by některý obrázek nešlo přejmenovat, nechám být.\n\n%1")
            .arg(listed(values));
    if (!dialogs().confirm(this, kTitle, question))
        return;
    finishValueRepair([&] { return mergeDuplicateLookupValues(m_db, todo); });
}

// Serves both the button and a double click in the tree, so it tests the selection itself rather
// than relying on the button being enabled.
void TFormKontrola::EditRecordBtnClick()
{
    const Finding *f = findingOf(TreeNalezy->currentItem());
    if (m_running || !aboutRecord(f))
        return;
    // A finding can name several records; the first one is opened. Only the id goes on into the
    // lambda, since f points into m_report, which a new check replaces.
    const qint64 id = f->recordIds.first();
    runAction(this, kAction, Messages::loadData(), [&] {
        // Read anew from the database, because the record may have been deleted since the check.
        const std::optional<TZaznam> record = readStoredRecord(m_db, id);
        if (!record) {
            dialogs().message(this, QStringLiteral("Záznam č. %1 už v katalogu není.").arg(id));
            StartBtnClick();
            return;
        }
        auto editor = std::make_unique<TFormNovyZaznam>(this);
        // As the main window opens a record for editing, except that a
        // thumbnail that is missing or cannot be read does not keep the
        // record from being mended (the editor then shows no picture).
        if (editor->openForEdit(*record, TFormNovyZaznam::WithoutThumbnail::Open) == TFormNovyZaznam::Opened::Shown)
            m_changed = true;
    });
    // Runs whether or not the editor changed anything, so a mended finding disappears from the
    // tree.
    StartBtnClick();
}
