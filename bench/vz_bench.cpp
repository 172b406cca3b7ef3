// vz_bench: times the program's own actions on a filled catalogue, with the
// real main window (offscreen) and the real handlers, and prints the table of
// a whole benchmark run.
//
//   vz_bench ops     CONNECTION --work DIR [--runs N]   the window's actions, N runs each
//   vz_bench startup CONNECTION                         start-up until the main window is ready (from the
//                                                       launch given in VZ_LAUNCHED_AT, and from main())
//   vz_bench memory  CONNECTION                         resident memory after "Celá sbírka"
//   vz_bench check   CONNECTION                         "Kontrola katalogu" (the quick check), its time and
//                                                       the resident memory afterwards
//   vz_bench sheet   CONNECTION --work DIR              the exchange sheet of 1,000 kinds (bench_sheet.h)
//   vz_bench table   RESULTS                            the table of a run (see scripts/bench)
//   vz_bench statement                                  prints the whole collection's record statement
//
// "ops" takes --only "OP ...": the actions to time (trideni, key_filter, save_shown, ...; see run()).
// key_filter also writes the floors key_filter_plain, vymenitelne vymenitelne_plain,
// refresh_filtered refresh_filtered_plain.
//
// CONNECTION: --socket PATH --database NAME --catalogue DIR (as for the program).
// Every measurement is printed as one line "RESULT <operation> program <value>";
// "ops" also writes into DIR what the floors need: the statements each action
// ran (<operation>.sql: the record statements of the views it loaded;
// <operation>.combined.sql: what the program itself ran) and the pictures it
// used (floor.args).
#include "app/app.h"
#include "bench/bench_sheet.h"
#include "bench/benchtable.h"
#include "bench/launchclock.h"
#include "bench/memorypeak.h"
#include "bench/plainfloor.h"
#include "bench/searchbench.h"
#include "browser/formmain.h"
#include "check/cataloguecheck.h"
#include "connection/errors.h"
#include "listing/listing.h"
#include "pictures/scancodec.h"
#include "connection/settings.h"
#include "editor/formnovyzaznam.h"
#include "tests/scripteddialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

QElapsedTimer &processClock()
{
    static QElapsedTimer t;
    return t;
}

void out(const QString &s)
{
    std::printf("%s\n", s.toUtf8().constData());
    std::fflush(stdout);
}

void result(const char *op, double value)
{
    out(QStringLiteral("RESULT %1 program %2").arg(QLatin1String(op)).arg(value, 0, 'f', 3));
}
void info(const char *op, const QString &what)
{
    out(QStringLiteral("INFO %1 %2").arg(QLatin1String(op), what));
}

[[noreturn]] void die(const QString &s)
{
    std::fprintf(stderr, "vz_bench: %s\n", s.toUtf8().constData());
    std::exit(1);
}

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

double residentMegabytes()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// The program's own options: what was given after the mode, less ours.
struct Args {
    QStringList program;   // handed to the settings reader
    QString work;
    int runs = 5;
    QStringList only;   // the actions to time (none given: all)
};

Args parseArgs(const QStringList &all)
{
    Args a;
    a.program << all.value(0);
    for (int i = 2; i < all.size(); ++i) {
        const QString &s = all[i];
        if (s == QLatin1String("--work") && i + 1 < all.size())
            a.work = all[++i];
        else if (s == QLatin1String("--runs") && i + 1 < all.size())
            a.runs = qMax(1, all[++i].toInt());
        else if (s == QLatin1String("--only") && i + 1 < all.size())
            a.only = all[++i].split(QRegularExpression(QStringLiteral("[ ,]+")), Qt::SkipEmptyParts);
        else
            a.program << s;
    }
    return a;
}

ConnectionSettings settingsOf(const Args &a)
{
    try {
        return loadStartOptions(a.program).connection;
    } catch (const AppError &e) {
        die(e.message());
    }
}

void writeLines(const QString &path, const QStringList &lines)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        die(QStringLiteral("cannot write %1").arg(path));
    for (const QString &l : lines)
        f.write(l.toUtf8() + '\n');
}

// ---------------------------------------------------------------- actions

}   // namespace

// Drives the windows from inside, as the tests do (widgets/testaccess.h).
class BenchOps {
public:
    BenchOps(const Args &a, const ConnectionSettings &s)
        : m_args(a)
        , m_settings(s)
    {}

    // "Celá sbírka" in a started program, until the grid is painted.
    static void showWholeCollection(TFormMain &w)
    {
        w.MenuItem2_1Click();
        QCoreApplication::processEvents();
        w.DBGridMain->viewport()->repaint();
    }

    void run()
    {
        m_dialogs = new ScriptedDialogs;
        Dialogs::install(m_dialogs);
        if (!QDir::setCurrent(m_settings.catalogueDir))
            die(QStringLiteral("no catalogue folder %1").arg(m_settings.catalogueDir));
        QDir().mkpath(m_args.work);
        m_window = std::make_unique<TFormMain>(m_settings);
        m_window->show();
        QCoreApplication::processEvents();
        db().setRecording(true);

        // Warm-up: the first listing of a process also sets up its caches.
        m_window->MenuItem2_1Click();
        QCoreApplication::processEvents();

        if (wanted("cela"))
            celaSbirka();
        if (wanted("refresh_whole"))
            refreshWhole();
        if (wanted("trideni"))
            trideni();
        if (wanted("vymenitelne"))
            vymenitelne();
        if (wanted("komplet"))
            komplet();
        if (wanted("key_filter") || wanted("key_prefix") || wanted("refresh_filtered"))
            filterKeystrokes();
        if (wanted("refresh_filtered"))
            refreshFiltered();
        if (wanted("key_search"))
            SearchBench::run(w(), m_args.work, m_args.runs);
        if (wanted("row_click") || wanted("save") || wanted("save_shown"))
            rowClick();
        if (wanted("save"))
            save("save", false);
        w().MenuItem2_1Click();
        if (wanted("save_shown"))
            save("save_shown", true);
        writeLines(path(QStringLiteral("floor.args")), m_floorArgs);
        // Which reader the listings went through: the client library's rows
        // (the fast path) or row by row through the driver (the fallback).
        info("listing",
             db().streamedStatements() > 0 ? QStringLiteral("reader=client-library") : QStringLiteral("reader=row-by-row"));
        if (!m_dialogs->messages.isEmpty())
            info("dialogs", m_dialogs->messages.join(QStringLiteral(" | ")).simplified());
        m_window.reset();
    }

private:
    Database &db() { return Database::main(); }
    bool wanted(const char *op) const { return m_args.only.isEmpty() || m_args.only.contains(QLatin1String(op)); }
    TFormMain &w() { return *m_window; }
    QString path(const QString &name) const { return m_args.work + QLatin1Char('/') + name; }

    // Paints the grid now, as the screen shows it.
    void paintGrid() { w().DBGridMain->viewport()->repaint(); }

    // Times `action` (which ends with the painted result) m_args.runs times
    // after `prepare`, and keeps the statements the last run ran.
    void timed(const char *op, const std::function<void()> &prepare, const std::function<void()> &action,
               const std::function<void()> &check = {})
    {
        for (int r = 0; r < m_args.runs; ++r) {
            if (prepare)
                prepare();
            QCoreApplication::processEvents();
            db().statementLog().clear();
            m_dialogs->messages.clear();
            QElapsedTimer t;
            t.start();
            action();
            const double ms = msSince(t);
            if (check)
                check();
            result(op, ms);
        }
        m_lastStatements = db().statementLog();
        info(op, QStringLiteral("statements=%1 rows=%2").arg(m_lastStatements.size()).arg(w().gridModel()->rowCount()));
    }

    // The floor of a listing action: the record statements of the views it loaded.
    void floorStatements(const char *op, const QStringList &recordStatements)
    {
        writeLines(path(QLatin1String(op) + QStringLiteral(".sql")), recordStatements);
        writeLines(path(QLatin1String(op) + QStringLiteral(".combined.sql")), m_lastStatements);
    }

    void celaSbirka()
    {
        timed("cela", nullptr, [this] {
            w().MenuItem2_1Click();
            paintGrid();
        });
        if (w().gridModel()->rowCount() == 0)
            die(QStringLiteral("\"Celá sbírka\" shows no rows"));
        floorStatements("cela", {w().OLDSQL});
        writeLines(path(QStringLiteral("cela_plain.sql")), PlainFloor::statements());
    }

    void refreshWhole()
    {
        timed(
            "refresh_whole", [this] { w().MenuItem2_1Click(); },
            [this] {
                w().Refresh();
                paintGrid();
            });
        floorStatements("refresh_whole", {w().OLDSQL});
    }

    void trideni()
    {
        timed("trideni", nullptr, [this] {
            w().MenuItem2_2Click();
            paintGrid();
        });
        floorStatements("trideni", PlainFloor::statements());
    }

    void vymenitelne()
    {
        timed("vymenitelne", nullptr, [this] {
            w().MenuItem2_3Click();
            paintGrid();
        });
        floorStatements("vymenitelne", {w().OLDSQL});
        // The same rows could not cross the socket in less than the plain tables.
        writeLines(path(QStringLiteral("vymenitelne_plain.sql")), PlainFloor::statements());
    }

    void komplet()
    {
        db().statementLog().clear();
        w().MenuItem3_3Click();
        if (db().statementLog().isEmpty()) {
            info("komplet", QStringLiteral("skipped: the statistics view runs no statement in this build"));
            return;
        }
        timed("komplet", nullptr, [this] {
            w().MenuItem3_3Click();
            w().repaint();
        });
        // The statistics view reads counts: its floor runs the same statements.
        floorStatements("komplet", m_lastStatements);
    }

    QLineEdit *brandEdit() { return w().DBLookupComboBox2->lineEdit(); }

    // The filter view on the whole collection with the brand list's text set
    // to `text` (one keystroke short of a brand).
    void filterViewWith(const QString &text)
    {
        if (!w().DBLookupComboBox2->isVisible() || w().TRADE)
            w().MenuItem2_2Click();
        w().StornoBtn1Click();
        brandEdit()->setFocus();
        w().DBLookupComboBox2->setEditText(text);
    }

    void filterKeystrokes()
    {
        // The brand filtered on: the largest brand, whose name is typed key by key.
        m_brand = QStringLiteral("Monster");
        w().MenuItem2_2Click();
        if (w().DBLookupComboBox2->findText(m_brand) < 0)
            m_brand = w().DBLookupComboBox2->itemText(0);
        const QString prefix = m_brand.left(m_brand.size() - 1);
        const QChar last = m_brand.back();

        // A key that completes a brand's name: the condition changes.
        qint64 statements = 0;
        timed(
            "key_filter", [&] { filterViewWith(prefix); },
            [&] {
                QTest::keyClick(brandEdit(), last.toLatin1());
                paintGrid();
            },
            [&] {
                if (w().ZNACKAHODNOTA.isEmpty())
                    die(QStringLiteral("typing \"%1\" set no brand condition").arg(m_brand));
            });
        floorStatements("key_filter", {w().OLDSQL});
        writeLines(path(QStringLiteral("key_filter_plain.sql")), PlainFloor::statements(w().currentView().condition));
        m_filteredStatement = w().OLDSQL;

        // A key that leaves the conditions as they were: the first letter of
        // a brand name that no brand is yet.
        const QString first = m_brand.left(1);
        timed(
            "key_prefix",
            [&] {
                filterViewWith(QString());
                statements = db().statementCount();
            },
            [&] {
                QTest::keyClick(brandEdit(), first.at(0).toLatin1());
                paintGrid();
            },
            [&] {
                if (db().statementCount() != statements)
                    die(QStringLiteral("a keystroke that changes no condition ran a statement"));
            });
    }

    void refreshFiltered()
    {
        filterViewWith(m_brand);
        if (w().OLDSQL != m_filteredStatement)
            die(QStringLiteral("the filtered view is not the one timed before"));
        timed("refresh_filtered", nullptr, [this] {
            w().Refresh();
            paintGrid();
        });
        floorStatements("refresh_filtered", {w().OLDSQL, Listing::recordQuery()});
        writeLines(path(QStringLiteral("refresh_filtered_plain.sql")),
                   PlainFloor::statements(w().currentView().condition) + PlainFloor::statements());
    }

    // A record of the whole collection whose thumbnail is a 12-megapixel picture.
    int bigScanRow(QString *scanName)
    {
        w().MenuItem2_1Click();
        const TListingModel *m = w().gridModel();
        QHash<QString, bool> seen;
        for (int row = 0; row < m->rowCount(); ++row) {
            using namespace Listing;
            const LookupTexts texts{m->slotText(row, TextZnacka), m->slotText(row, TextVarianta), m->slotText(row, TextVelikost),
                                    m->slotText(row, TextJazyk),  m->slotText(row, TextVyroba),   m->slotText(row, TextPotisk),
                                    m->slotText(row, TextKod)};
            const QString name = scanNameOf(m->records()[row], texts);
            if (seen.contains(name))
                continue;
            seen.insert(name, true);
            if (QFileInfo(ScanFiles::thumbPath(name)).size() < 20000)
                continue;
            if (QImageReader(ScanFiles::thumbPath(name)).size() == QSize(4000, 3000)) {
                *scanName = name;
                return row;
            }
        }
        return -1;
    }

    void rowClick()
    {
        m_bigRow = bigScanRow(&m_bigName);
        if (m_bigRow < 0) {
            info("row_click", QStringLiteral("skipped: no record has a 12-megapixel scan"));
            return;
        }
        m_floorArgs << QStringLiteral("thumb=") + QFileInfo(ScanFiles::thumbPath(m_bigName)).absoluteFilePath()
                    << QStringLiteral("source=") + QFileInfo(ScanFiles::fullPath(m_bigName)).absoluteFilePath();
        // The handler is known to work when it shows the picture.
        w().setRecordNumber(m_bigRow + 1);
        w().Image1->clear();
        w().DBGridMainCellClick();
        if (w().Image1->pixmap().isNull()) {
            info("row_click", QStringLiteral("skipped: the row click shows no preview in this build"));
            return;
        }
        m_floorArgs << QStringLiteral("box=%1x%2").arg(w().Image1->width()).arg(w().Image1->height());
        timed(
            "row_click",
            [this] {
                w().setRecordNumber(m_bigRow + 1);
                w().Image1->clear();
            },
            [this] {
                w().DBGridMainCellClick();
                w().Image1->repaint();
            },
            [this] {
                if (w().Image1->pixmap().isNull())
                    die(QStringLiteral("the row click showed no preview"));
            });
    }

    // A new can saved; `shown`: the main window then shows it in its listing.
    void save(const char *op, bool shown)
    {
        if (m_bigRow < 0) {
            info("save", QStringLiteral("skipped: no 12-megapixel scan to load"));
            return;
        }
        const TZaznam base = w().gridModel()->records()[m_bigRow];
        const QString source = QFileInfo(ScanFiles::fullPath(m_bigName)).absoluteFilePath();
        // Each run saves a new can (its own batch number), so its pictures are new.
        const QString tag = QStringLiteral("BENCH%1-").arg(QDateTime::currentMSecsSinceEpoch() % 100000000);
        QStringList savedNames;
        std::unique_ptr<TFormNovyZaznam> editor;
        int run = 0;
        const QString inserted = QStringLiteral("✔ ZÁZNAM BYL ÚSPĚŠNĚ KATALOGIZOVÁN A VLOŽEN DO DATABÁZE ✔");
        timed(
            op,
            [&] {
                editor = std::make_unique<TFormNovyZaznam>(m_window.get());
                editor->show();
                TZaznam z = base;
                z.id = 0;
                z.sarze = tag + QString::number(++run);
                editor->LZAZNAM = z;
                editor->Refresh();
                m_dialogs->pictures << source;
                editor->OpenFileBtnClick();
            },
            [&] {
                editor->PostBtnClick();
                if (shown) {
                    w().showRecordChanges(editor->savedIds);
                    paintGrid();
                }
            },
            [&] {
                if (!m_dialogs->messages.contains(inserted))
                    die(QStringLiteral("the save did not store the record: %1").arg(m_dialogs->messages.join(QLatin1Char('|'))));
                savedNames << editor->ULOZENEFILENAME;
                editor.reset();
            });
        // What was saved goes again.
        db().exec(QStringLiteral("DELETE FROM zaznamy WHERE sarze LIKE ?"), {tag + QLatin1Char('%')});
        for (const QString &n : savedNames) {
            QFile::remove(ScanFiles::fullPath(n));
            QFile::remove(ScanFiles::thumbPath(n));
        }
    }

    Args m_args;
    ConnectionSettings m_settings;
    ScriptedDialogs *m_dialogs = nullptr;
    std::unique_ptr<TFormMain> m_window;
    QStringList m_lastStatements;
    QStringList m_floorArgs;
    QString m_brand;
    QString m_filteredStatement;
    int m_bigRow = -1;
    QString m_bigName;
};

namespace {

// Start-up and memory run the program's own start (runProgram) and act once
// the main window is shown.
int startProgram(const Args &a, const std::function<void(TFormMain &)> &whenReady)
{
    auto *d = new ScriptedDialogs;
    Dialogs::install(d);
    const int status = runProgram(a.program, [&](TFormMain &w) {
        whenReady(w);
        w.close();
        QCoreApplication::quit();
    });
    if (!d->messages.isEmpty())
        die(QStringLiteral("the program reported: %1").arg(d->messages.join(QLatin1Char('|'))));
    return status;
}

}   // namespace

int main(int argc, char **argv)
{
    processClock().start();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();

    if (mode == QLatin1String("table")) {
        if (argc < 3)
            die(QStringLiteral("table needs the results file"));
        return BenchTable::print(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }

    if (mode == QLatin1String("statement")) {
        // The whole collection's record statement, for the memory floor of a
        // run that times no listing.
        out(Listing::recordQuery());
        return 0;
    }

    VzApplication app(argc, argv);
    const Args args = parseArgs(app.arguments());
    if (mode == QLatin1String("ops")) {
        if (args.work.isEmpty())
            die(QStringLiteral("ops needs --work DIR"));
        const ConnectionSettings s = settingsOf(args);
        try {
            BenchOps(args, s).run();
        } catch (const DatabaseError &e) {
            die(e.serverMessage());
        } catch (const AppError &e) {
            die(e.message());
        }
        return 0;
    }
    if (mode == QLatin1String("startup")) {
        return startProgram(args, [](TFormMain &w) {
            w.repaint();
            const double launched = LaunchClock::msSinceLaunch();
            if (launched >= 0)
                result("startup", launched);
            result("startup_main", msSince(processClock()));
            // The fixed part of the memory: what a started program holds before any listing.
            info("startup", QStringLiteral("rss_mb=%1").arg(residentMegabytes(), 0, 'f', 1));
        });
    }
    if (mode == QLatin1String("memory")) {
        return startProgram(args, [](TFormMain &w) {
            BenchOps::showWholeCollection(w);
            result("memory", residentMegabytes());
        });
    }
    if (mode == QLatin1String("sheet"))
        return BenchSheet::program(settingsOf(args), args.work);
    if (mode == QLatin1String("check")) {
        const ConnectionSettings s = settingsOf(args);
        if (!QDir::setCurrent(s.catalogueDir))
            die(QStringLiteral("no catalogue folder %1").arg(s.catalogueDir));
        try {
            Database db;
            db.open(s);
            QElapsedTimer t;
            t.start();
            const CatalogueCheck::Report r = CatalogueCheck::run(db);
            result("check", msSince(t));
            result("check_memory", MemoryPeak::megabytes());
            info("check", QStringLiteral("records=%1 files=%2 pictures=%3 findings=%4")
                              .arg(r.records)
                              .arg(r.files)
                              .arg(r.pictures)
                              .arg(r.findings.size()));
            db.close();
        } catch (const DatabaseError &e) {
            die(e.serverMessage());
        } catch (const AppError &e) {
            die(e.message());
        }
        return 0;
    }
    die(QStringLiteral("usage: vz_bench ops|startup|memory|check|table ... (see the source)"));
}
