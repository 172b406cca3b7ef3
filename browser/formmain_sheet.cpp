// The exchange sheet: "Exportovat vyměnitelné..." (PDF or HTML) and
// "Tisknout vyměnitelné..." of the "Soubor" menu. Both list the can kinds of
// the "Vyměnitelné" view, whatever the window shows at the moment: the sheet
// is the list of spares a collector sends, not a copy of the grid. The work
// is done by the core (catalogue/exchangesheet); this file asks for the
// collector's name, the file or the printer, and shows progress and result.

#include "browser/formmain.h"
#include "widgets/actions.h"
#include "connection/errors.h"
#include "export/exchangesheet.h"
#include "widgets/dialogs.h"
#include "widgets/jobprogress.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPrinter>

namespace {
const QString kExportTitle = QStringLiteral("Exportovat vyměnitelné");
const QString kPrintTitle = QStringLiteral("Tisknout vyměnitelné");
const QString kFormats = QStringLiteral("Dokument PDF (*.pdf);;Stránka HTML (*.html *.htm)");

// The sheet's file: HTML for ".html" or ".htm", otherwise PDF (".pdf" added
// to a name without a suffix).
struct Target {
    QString path;
    bool html = false;
};
Target targetOf(const QString &chosen)
{
    const QString suffix = QFileInfo(chosen).suffix().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return {chosen, true};
    if (suffix.isEmpty())
        return {chosen + QStringLiteral(".pdf"), false};
    return {chosen, false};
}

// Runs the sheet's work; failures and a cancel become a message. True when done.
template <typename Work>
bool runSheetJob(QWidget *parent, Work &&work)
{
    bool done = false;
    runAction(parent, "hlavní okno",
              FailureWords{Messages::unfinished(), Messages::connection(), [](const QString &m) { return m; }}, [&] {
                  try {
                      work();
                      done = true;
                  } catch (const ExchangeSheet::Cancelled &) {
                      dialogs().message(parent, QStringLiteral("Zrušeno, seznam se neuložil."));
                  }
              });
    return done;
}
}

bool TFormMain::askCollectorName(const QString &title, QString &name)
{
    const QString settingsFile = MySQL57Connection1.settings().settingsFile;
    if (!m_collector)
        m_collector = collectorName(settingsFile);
    const QString answer = dialogs().askText(
        this, title, QStringLiteral("Jméno sběratele v záhlaví seznamu (může zůstat prázdné):"), m_collector.value_or(QString()));
    if (answer.isNull())
        return false;
    name = answer.trimmed();
    if (m_collector != name) {
        m_collector = name;
        // The sheet is still made with the name when it cannot be stored.
        runAction(this, "hlavní okno",
                  FailureWords{Messages::saveFile(), Messages::connection(), [](const QString &m) { return m; }},
                  [&] { storeCollectorName(settingsFile, name); });
    }
    return true;
}

void TFormMain::ExportovatVymenitelneClick()
{
    ExchangeSheet::Sheet sheet;
    if (!askCollectorName(kExportTitle, sheet.collector))
        return;
    const QString chosen =
        dialogs().chooseFile(this, kExportTitle, kFormats, true, QDir::home().filePath(QStringLiteral("vymenitelne.pdf")));
    if (chosen.isEmpty())
        return;
    const Target target = targetOf(chosen);
    runSheetJob(this, [&] {
        sheet.date = QDate::currentDate();
        sheet.kinds = ExchangeSheet::readKinds(MySQL57Connection1);
        JobProgress progress(this, ExchangeSheet::title());
        if (target.html)
            ExchangeSheet::writeHtml(sheet, target.path, progress.callback());
        else
            ExchangeSheet::writePdf(sheet, target.path, progress.callback());
        dialogs().message(
            this, QStringLiteral("Seznam vyměnitelných (%1) je uložen v %2.").arg(ExchangeSheet::totalsText(sheet), target.path));
    });
}

void TFormMain::TisknoutVymenitelneClick()
{
    ExchangeSheet::Sheet sheet;
    if (!askCollectorName(kPrintTitle, sheet.collector))
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
    printer.setDocName(ExchangeSheet::title());
    if (!dialogs().choosePrinter(this, printer))
        return;
    runSheetJob(this, [&] {
        sheet.date = QDate::currentDate();
        sheet.kinds = ExchangeSheet::readKinds(MySQL57Connection1);
        JobProgress progress(this, ExchangeSheet::title());
        auto shown = progress.callback();
        // A cancel takes back the pages already sent, before the job ends.
        ExchangeSheet::paint(sheet, printer, [&](qint64 done, qint64 total, const QString &item) {
            const bool goOn = shown(done, total, item);
            if (!goOn)
                printer.abort();
            return goOn;
        });
        dialogs().message(
            this, QStringLiteral("Seznam vyměnitelných (%1) je odeslán na tiskárnu.").arg(ExchangeSheet::totalsText(sheet)));
    });
}
