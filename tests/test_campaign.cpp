// A seeded random fault campaign. Round after round it picks steps a
// collector and the program's jobs take - a new can saved in the editor, a
// can edited so that its scan name changes, a can deleted from the main
// window, a brand added or renamed, unused lookup values deleted, a folder
// of scans imported (with stray and hostile files beside the scans), a
// backup, a restore over the data, a check with repair - runs one of them or two at once, each in a process of
// its own, and kills some of those processes at random moments. On one
// server the steps reach it through a relay that, in some rounds, closes a
// connection at a random byte of what the server sends (in the middle of a
// row, of a login, of a commit's answer). After every
// round the catalogue must keep its promises:
//   - the program's own check finds no record without its pictures, no
//     damaged picture, no scan name shared by different data, no record
//     pointing at a missing lookup value, no lookup text stored twice;
//   - no can is stored twice (no two records have one scan name);
//   - no picture that a record ever named is gone, unless the collector
//     deleted that can: it is in scan/ (perhaps under a new name or in
//     scan/nepouzite) or in an archive the program wrote;
//   - an archive taken with nothing else running restores to exactly the
//     state it was taken from, and so does the safety backup of a restore;
//   - what a step reported as saved, edited or deleted is so, and a save
//     reported as failed left no row.
// With VZ_TEST_HOST listing the nodes of a cluster (tests/galera_cluster.sh
// does so while it kills, freezes and restarts nodes), two steps at once
// run on two nodes, each with the list beginning at another node.
// Every run prints its seed; a failure prints the steps that led to it.
// VZ_CAMPAIGN_SEED replays a run, VZ_CAMPAIGN_SECONDS sets its length
// (scripts/campaign runs it for longer).
#include "browser/formmain.h"
#include "check/cataloguecheck.h"
#include "editor/formnovyzaznam.h"
#include "pictures/scanowners.h"
#include "records/lookuplists.h"
#include "tests/uifixture.h"

#include <QBuffer>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QThread>

#include <archive.h>
#include <archive_entry.h>
#include <csignal>
#include <sys/stat.h>

namespace {
const QString kInserted = QStringLiteral("✔ ZÁZNAM BYL ÚSPĚŠNĚ KATALOGIZOVÁN A VLOŽEN DO DATABÁZE ✔");
const QString kUpdated = QStringLiteral("✔ ZÁZNAM BYL ÚSPĚŠNĚ UPRAVEN ✔");
const QString kDeleted = QStringLiteral("Záznam odstraněn.");

QByteArray sha(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// A small picture of its own for every seed: no two cans share bytes.
QByteArray uniqueJpeg(quint32 seed)
{
    QImage img(48, 36, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, 0xff000000u | (rng.generate() & 0xffffffu));
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG", 92);
    return out;
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
}

// ---------------------------------------------------------------- the steps' processes

int outcome(bool ok, const QStringList &messages);

// Ends a step early, after its outcome was printed: runStep returns, so its
// windows and the application are taken down as at any other end (an exit
// from the middle would leave them to the leak checker of a sanitized build,
// which ends the process before the outcome reaches the pipe).
struct StepEnded {};

void choose(QComboBox *c, const QString &text)
{
    const int i = c->findText(text);
    if (i < 0) {
        outcome(false, {QStringLiteral("no item ") + text});
        throw StepEnded();
    }
    c->setCurrentIndex(i);
    emit c->activated(i);
}

int outcome(bool ok, const QStringList &messages)
{
    std::printf("outcome %s %s\n", ok ? "ok" : "failed", qPrintable(messages.join(QLatin1Char('|'))));
    std::fflush(stdout);
    return 0;
}

// One step in a process of its own:
//   --step save <catalogue> <brand> <osobní ID> <picture>
//   --step edit <catalogue> <osobní ID> <new batch>
//   --step delete <catalogue> <osobní ID>
//   --step add-brand <catalogue> <text>
//   --step rename-brand <catalogue> <old> <new>
//   --step delete-values <catalogue>
// Prints "outcome ok" or "outcome failed <messages>" when it ends by itself.
int runStep(int argc, char **argv);

// A window that cannot be opened (its lists cannot be read: the server is
// away) is reported as the main window reports it, not as a crash.
template <typename Window, typename... Args>
std::unique_ptr<Window> openWindow(Args &&...args)
{
    try {
        return std::make_unique<Window>(std::forward<Args>(args)...);
    } catch (const DatabaseError &e) {
        outcome(false, {e.userMessage(QStringLiteral("Nepodařilo se spojit s databází"))});
        throw StepEnded();
    }
}

}

// One step of the campaign, run in a child process: drives the windows
// from inside (widgets/testaccess.h).
struct WindowProbe {
    static int runStepIn(QApplication &app);
};

namespace {

int runStep(int argc, char **argv)
{
    QApplication app(argc, argv);
    try {
        return WindowProbe::runStepIn(app);
    } catch (const StepEnded &) {
        return 0;
    }
}


// ---------------------------------------------------------------- the catalogue's state

// The tables and the scan folder, as a restore must bring them back.
struct State {
    QStringList tables;
    QMap<QString, QByteArray> files;
    bool operator==(const State &o) const { return tables == o.tables && files == o.files; }
};

// The SHA-256 of every picture an archive holds (an unreadable or partial
// archive gives what could be read).
QSet<QByteArray> picturesInArchive(const QString &path)
{
    QSet<QByteArray> out;
    archive *a = archive_read_new();
    archive_read_support_format_tar(a);
    if (archive_read_open_filename(a, QFile::encodeName(path).constData(), 1 << 16) == ARCHIVE_OK) {
        archive_entry *e = nullptr;
        while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
            if (!QByteArray(archive_entry_pathname(e)).endsWith(".jpg"))
                continue;
            QByteArray bytes(qsizetype(archive_entry_size(e)), Qt::Uninitialized);
            if (archive_read_data(a, bytes.data(), size_t(bytes.size())) == bytes.size())
                out.insert(sha(bytes));
        }
    }
    archive_read_free(a);
    return out;
}

struct Step {
    QString kind;   // save, edit, delete, add-brand, rename-brand, import, backup, restore, repair
    QStringList args;
    QString target;    // the osobní ID a step works on
    int targets = 0;   // the cans with that osobní ID when the step was chosen (an import
                       // run again after an edit adds the can of the file once more)
    QString archive;   // backup and restore
    bool killed = false;
    bool ended = false;   // ended by itself (not killed)
    bool ok = false;      // reported success
    QString said;
    QString text() const
    {
        return kind + QLatin1Char(' ') + args.join(QLatin1Char(' '))
               + (killed  ? QStringLiteral(" [killed]")
                  : ended ? (ok ? QStringLiteral(" [ok]") : QStringLiteral(" [failed: %1]").arg(said))
                          : QString());
    }
};
}

int WindowProbe::runStepIn(QApplication &app)
{
    auto *dlg = new ScriptedDialogs;
    Dialogs::install(dlg);
    const QStringList a = app.arguments().mid(2);
    if (a.size() < 2 || !QDir::setCurrent(a[1]))
        return 64;
    const QString kind = a[0];
    Database &db = Database::main();
    // The step's own reads (not the program's) report a lost server as a
    // failed step.
    auto guarded = [](const auto &read) {
        try {
            return read();
        } catch (const DatabaseError &e) {
            outcome(false, {e.userMessage(QStringLiteral("Nepodařilo se spojit s databází"))});
            throw StepEnded();
        }
    };
    if (kind != QLatin1String("delete"))
        guarded([&] {
            db.open(TestDb::settings());
            return 0;
        });
    std::printf("ready\n");
    std::fflush(stdout);

    if (kind == QLatin1String("save")) {
        auto editor = openWindow<TFormNovyZaznam>();
        TFormNovyZaznam &e = *editor;
        choose(e.DBLookupComboBox1, a[2]);
        choose(e.DBLookupComboBox2, QStringLiteral("250"));
        choose(e.DBLookupComboBox3, QStringLiteral("Mango"));
        choose(e.DBLookupComboBox4, QStringLiteral("PL"));
        choose(e.DBLookupComboBox6, QStringLiteral("folie"));
        choose(e.DBLookupComboBox7, QStringLiteral("P1"));
        if (!e.DBLookupComboBox8->isHidden())
            choose(e.DBLookupComboBox8, QStringLiteral("NG01"));
        e.EditosobniID->setText(a[3]);
        e.EditSarze->setText(a[3]);
        dlg->pictures << a[4];
        e.OpenFileBtn->click();
        e.PostBtn->click();
        return outcome(dlg->messages == QStringList{kInserted}, dlg->messages);
    }
    if (kind == QLatin1String("edit")) {
        const std::optional<TZaznam> z = guarded([&] {
            const QVariant id = db.scalar(QStringLiteral("SELECT id FROM zaznamy WHERE osobniID=?"), {a[2]});
            return id.isNull() ? std::nullopt : readStoredRecord(db, id.toLongLong());
        });
        if (!z)
            return outcome(false, {QStringLiteral("gone")});
        auto editor = openWindow<TFormNovyZaznam>();
        TFormNovyZaznam &e = *editor;
        // as the main window opens it: a lost server reported, not thrown on
        guarded([&] {
            e.prepareUpdate(*z);
            return 0;
        });
        e.takeStoredScan();
        e.EditSarze->setText(a[3]);
        e.PostBtn->click();
        return outcome(dlg->messages == QStringList{kUpdated}, dlg->messages);
    }
    if (kind == QLatin1String("delete")) {
        auto window = openWindow<TFormMain>(TestDb::settings());
        TFormMain &w = *window;
        w.show();
        w.MenuItem2_1->trigger();
        const TZaznamList &rows = w.SORTED ? w.LPOMZAZNAMY : w.LZAZNAMY;
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].osobniID.trimmed() != a[2])
                continue;
            w.setRecordNumber(i + 1);
            w.DBGridMainCellClick();
            dlg->defaultAnswer = true;
            w.DeleteBtnMainClick();
            return outcome(dlg->messages == QStringList{kDeleted}, dlg->messages);
        }
        return outcome(false, {QStringLiteral("gone")});
    }
    if (kind == QLatin1String("add-brand") || kind == QLatin1String("rename-brand")) {
        auto editor = openWindow<TFormNovyZaznam>();
        TFormNovyZaznam &e = *editor;
        e.MenuItem1_2->trigger();
        if (kind == QLatin1String("add-brand")) {
            e.addButton(RowZnacky)->click();
            e.entryBox(RowZnacky)->setText(a[2]);
        } else {
            choose(e.DBLookupComboBox1, a[2]);
            e.editButton(RowZnacky)->click();
            e.entryBox(RowZnacky)->setText(a[3]);
        }
        dlg->clear();   // the editing mode's warning
        e.okButton(RowZnacky)->click();
        return outcome(dlg->messages.isEmpty(), dlg->messages);
    }
    if (kind == QLatin1String("delete-values")) {
        // "Smazat nepoužité hodnoty" of the check window.
        // A lost or stalled server is reported as the window reports it.
        using namespace CatalogueCheck;
        const RepairResult r = guarded([&] { return deleteUnusedLookupValues(db, unusedLookupValues(run(db))); });
        return outcome(r.failed.isEmpty(), r.failed);
    }
    return 64;
}

class TestCampaign : public QObject {
    Q_OBJECT

    QRandomGenerator rng;
    std::unique_ptr<CatalogueFolder> folder;
    QTemporaryDir work;
    QStringList log;                       // every step so far, for the report
    QMap<QByteArray, QString> everNamed;   // picture's hash -> osobní ID of the can that named it
    QSet<QString> deletedOnPurpose;        // cans a delete step was run on
    QSet<QByteArray> archived;             // pictures held by the archives the program wrote
    QSet<QString> archivesRead;
    QMap<QString, State> archiveStates;   // archive -> the state it was taken from (when known)
    QStringList archives;                 // archives the program reported as written
    QStringList importFolders;
    QMap<QString, qint64> typicalMs;      // a step kind's duration, for the kill moments
    std::unique_ptr<FaultyRelay> relay;   // between the steps and the server (one server only)
    int counter = 0;

    // Short enough for every field it goes into (the osobní ID takes five
    // characters: a prefix and four digits of base 36).
    QString uniqueName(const char *prefix) { return QString::fromLatin1(prefix) + QString::number(++counter, 36); }

    // On a cluster (VZ_TEST_HOST lists its nodes) the copies of the
    // program started at once each begin with another node.
    static QString hostsFor(int copy)
    {
        QStringList hosts = qEnvironmentVariable("VZ_TEST_HOST").split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (int i = 0; i < copy && !hosts.isEmpty(); ++i)
            hosts.append(hosts.takeFirst());
        return hosts.join(QLatin1Char(','));
    }
    QStringList connectionArgs(int copy = 0) const
    {
        const ConnectionSettings s = TestDb::settings();
        const QStringList server = qEnvironmentVariableIsSet("VZ_TEST_HOST")
                                       ? QStringList{QStringLiteral("--host"), hostsFor(copy)}
                                       : QStringList{QStringLiteral("--socket"), relay ? relay->settings().socket : s.socket};
        return server + TestDb::accountArgs()
               + QStringList{QStringLiteral("--database"), s.database, QStringLiteral("--catalogue"), folder->path()};
    }

    QStringList brands()
    {
        QStringList out;
        TestDb::direct().forEachRow(QStringLiteral("SELECT znacka FROM znacky ORDER BY ID"), {},
                                    [&](const QSqlQuery &q) { out << q.value(0).toString(); });
        return out;
    }
    QStringList cans()
    {
        QStringList out;
        TestDb::direct().forEachRow(QStringLiteral("SELECT osobniID FROM zaznamy ORDER BY id"), {},
                                    [&](const QSqlQuery &q) { out << q.value(0).toString(); });
        return out;
    }
    template <typename T>
    const T &pick(const QList<T> &from)
    {
        return from[int(rng.bounded(quint32(from.size())))];
    }
    bool chance(double p) { return rng.generateDouble() < p; }

    // On a cluster the node the test reads from may be the one just killed
    // or frozen: the reading is tried again for half a minute.
    template <typename Read>
    static auto reading(const Read &read)
    {
        for (int attempt = 1;; ++attempt) {
            try {
                return read();
            } catch (const DatabaseError &e) {
                if (attempt == 30)
                    qFatal("the catalogue cannot be read: %s", qPrintable(e.serverMessage()));
                QThread::sleep(1);
            }
        }
    }

    State state() { return State{TestDb::tableSnapshot(), folderSnapshot(folder->scanDir())}; }

    // A folder of new scans named as the program names them, with a second
    // look at an earlier folder now and then, and files that are no scans.
    QString importFolder()
    {
        if (!importFolders.isEmpty() && chance(0.3))
            return pick(importFolders);
        const QString dir = work.filePath(uniqueName("import-"));
        QDir().mkpath(dir);
        LookupLists lists;
        for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
            lists.load(row, TestDb::direct());
        // Each field one of the values the lists hold now (the first ones
        // may have been deleted as unused long ago: a name with an empty
        // field would only ever test the import's refusal).
        auto anyOf = [&](int row) {
            return lists.count(row) == 0 ? int16_t(1) : lists.idAt(row, int(rng.bounded(quint32(lists.count(row)))));
        };
        const int n = 1 + int(rng.bounded(4u));
        for (int i = 0; i < n; ++i) {
            TZaznam z = TestDb::sampleRecord(1, uniqueName("i"));
            z.znacka = anyOf(RowZnacky);
            z.velikost = anyOf(RowVelikosti);
            z.varianta = anyOf(RowVarianty);
            z.jazyk = anyOf(RowJazyky);
            z.potisk = anyOf(RowPotisky);
            z.vyroba = anyOf(RowVyroba);
            z.labelKod = anyOf(RowKody);   // a brand with codes needs one
            z.sarze = z.osobniID;
            writeFile(dir + QLatin1Char('/') + recordScanName(z, lists) + QStringLiteral(".jpg"), uniqueJpeg(rng.generate()));
        }
        importFolders << dir;
        if (chance(0.5))
            return dir;
        writeFile(dir + QStringLiteral("/poznamky.txt"), "nejsou to obrázky\n");
        writeFile(dir + QStringLiteral("/rozbity.jpg"), "\xff\xd8 not a picture");
        writeFile(dir + QStringLiteral("/Zenit_250_Mango_PL_x_folie_P1_.jpg"), uniqueJpeg(rng.generate()).left(300));
        ::mkfifo(QFile::encodeName(dir + QStringLiteral("/roura.jpg")).constData(), 0600);
        return dir;
    }

    Step makeStep()
    {
        Step s;
        const QStringList canList = cans();
        const QStringList brandList = brands();
        const quint32 roll = rng.bounded(100u);
        if (roll < 30 || canList.isEmpty()) {
            s.kind = QStringLiteral("save");
            s.target = uniqueName("c");
            const QString picture = work.filePath(s.target + QStringLiteral(".jpg"));
            writeFile(picture, uniqueJpeg(rng.generate()));
            s.args = {pick(brandList), s.target, picture};
        } else if (roll < 45) {
            s.kind = QStringLiteral("edit");
            s.target = pick(canList);
            s.args = {s.target, uniqueName("e")};
        } else if (roll < 53) {
            s.kind = QStringLiteral("delete");
            s.target = pick(canList);
            s.targets = int(canList.count(s.target));
            s.args = {s.target};
        } else if (roll < 58) {
            s.kind = QStringLiteral("add-brand");
            s.args = {brandList.size() > 12 || chance(0.3) ? QStringLiteral("Značka %1").arg(rng.bounded(3u)) : uniqueName("B")};
        } else if (roll < 61) {
            s.kind = QStringLiteral("delete-values");
        } else if (roll < 66) {
            s.kind = QStringLiteral("rename-brand");
            s.args = {pick(brandList), uniqueName("R")};
        } else if (roll < 80) {
            s.kind = QStringLiteral("import");
            s.args = {QStringLiteral("--import"), importFolder()};
        } else if (roll < 90) {
            s.kind = QStringLiteral("backup");
            s.archive = work.filePath(uniqueName("zaloha-") + QStringLiteral(".tar"));
            s.args = {QStringLiteral("--backup"), s.archive};
        } else if (roll < 95 && !archives.isEmpty()) {
            s.kind = QStringLiteral("restore");
            s.archive = pick(archives);
            s.args = {QStringLiteral("--restore"), s.archive, QStringLiteral("--replace")};
        } else {
            s.kind = QStringLiteral("repair");
            s.args = {QStringLiteral("--check"), QStringLiteral("--repair")};
        }
        return s;
    }

    bool runsTheProgram(const Step &s) const
    {
        return s.kind == QLatin1String("import") || s.kind == QLatin1String("backup") || s.kind == QLatin1String("restore")
               || s.kind == QLatin1String("repair");
    }

    // Runs the steps at once; each is killed at a random moment with some
    // chance (spread over the time such a step took before).
    void runRound(QList<Step> &steps)
    {
        std::vector<std::unique_ptr<QProcess>> procs;
        std::vector<qint64> killAt;
        QElapsedTimer t;
        t.start();
        for (Step &s : steps) {
            const int copy = int(procs.size());
            auto p = std::make_unique<QProcess>();
            p->setProcessChannelMode(QProcess::MergedChannels);
            if (qEnvironmentVariableIsSet("VZ_TEST_HOST")) {
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert(QStringLiteral("VZ_TEST_HOST"), hostsFor(copy));
                p->setProcessEnvironment(env);
            } else if (relay) {
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert(QStringLiteral("VZ_TEST_SOCKET"), relay->settings().socket);
                p->setProcessEnvironment(env);
            }
            if (runsTheProgram(s))
                p->start(qEnvironmentVariable("VZ_PROGRAM"), connectionArgs(copy) + s.args);
            else
                p->start(QCoreApplication::applicationFilePath(),
                         QStringList{QStringLiteral("--step"), s.kind, folder->path()} + s.args);
            if (!p->waitForStarted(30000))
                qFatal("a step did not start");
            const qint64 typical = typicalMs.value(s.kind, 400);
            killAt.push_back(chance(0.3) ? qint64(rng.bounded(quint32(typical + 1))) : -1);
            procs.push_back(std::move(p));
        }
        for (;;) {
            bool running = false;
            for (size_t i = 0; i < procs.size(); ++i) {
                if (procs[i]->state() == QProcess::NotRunning)
                    continue;
                running = true;
                if (killAt[i] >= 0 && t.elapsed() >= killAt[i]) {
                    ::kill(pid_t(procs[i]->processId()), SIGKILL);
                    killAt[i] = -1;
                    steps[int(i)].killed = true;
                }
            }
            if (!running)
                break;
            for (auto &p : procs)
                if (p->state() != QProcess::NotRunning)
                    p->waitForFinished(3);
            if (t.elapsed() > 120000) {
                QStringList hung;
                for (size_t i = 0; i < procs.size(); ++i)
                    if (procs[i]->state() != QProcess::NotRunning) {
                        hung << steps[int(i)].text() + QStringLiteral(": ") + QString::fromUtf8(procs[i]->readAll());
                        procs[i]->kill();
                        procs[i]->waitForFinished();
                    }
                QFAIL(qPrintable(QStringLiteral("a step runs for two minutes: ") + hung.join(QStringLiteral("; "))));
            }
        }
        for (size_t i = 0; i < procs.size(); ++i) {
            Step &s = steps[int(i)];
            const QString out = QString::fromUtf8(procs[i]->readAll());
            if (procs[i]->exitStatus() == QProcess::CrashExit) {
                if (!s.killed)
                    QFAIL(qPrintable(QStringLiteral("step crashed: %1\n%2").arg(s.text(), out)));
                continue;
            }
            s.killed = false;   // it ended before the kill came
            s.ended = true;
            if (runsTheProgram(s)) {
                // The check ends with 1 when it found something.
                s.ok = procs[i]->exitCode() == 0 || (s.kind == QLatin1String("repair") && procs[i]->exitCode() == 1);
                s.said = out.trimmed().section(QLatin1Char('\n'), -1);
            } else {
                const int at = out.indexOf(QLatin1String("outcome "));
                s.ok = at >= 0 && out.mid(at + 8).startsWith(QLatin1String("ok"));
                s.said = at >= 0 ? out.mid(at + 8).trimmed() : out.trimmed();
                if (at < 0)
                    QFAIL(qPrintable(QStringLiteral("step ended without an outcome: %1\n%2").arg(s.text(), out)));
            }
            if (steps.size() == 1)
                typicalMs[s.kind] = std::max<qint64>(50, (typicalMs.value(s.kind, t.elapsed()) + t.elapsed()) / 2);
        }
    }

    // Starts the program once without a job of its own (its check, which
    // reads only), as the start after a crash. On a cluster a node that is
    // frozen, killed or held back at that moment may cost that start (the
    // program's promise: one action, after at most its timeout); the
    // collector starts again, and so does the test, beginning at the next
    // node each time, for as long as a chaos round may keep a node away:
    // a killed node that rejoins takes up to two minutes, and while the
    // other two reform their cluster (a node just resumed from a freeze
    // among them) they may be without a primary component, where no
    // program can work.
    bool startProgram()
    {
        const int nodes = qEnvironmentVariableIsSet("VZ_TEST_HOST")
                              ? int(qEnvironmentVariable("VZ_TEST_HOST").split(QLatin1Char(','), Qt::SkipEmptyParts).size())
                              : 1;
        QStringList failures;
        QElapsedTimer waited;
        waited.start();
        for (int attempt = 0;; ++attempt) {
            if (attempt > 0)
                QThread::sleep(1);
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(qEnvironmentVariable("VZ_PROGRAM"), connectionArgs(attempt) << QStringLiteral("--check"));
            const bool ended = p.waitForFinished(120000);
            const QString out = QString::fromUtf8(p.readAll());
            if (ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() <= 1)
                return true;
            failures << out;
            // Only a lost or stalled server is tried again; any other
            // failure of the start is the program's.
            if (nodes == 1 || !ended || p.exitStatus() != QProcess::NormalExit
                || !out.contains(QStringLiteral("Nepodařilo se spojit s databází")) || waited.elapsed() > 180000)
                break;
        }
        QTest::qFail(qPrintable(QStringLiteral("the program's start after a kill failed %1 times, the last: %2")
                                    .arg(failures.size())
                                    .arg(failures.mid(qMax(0, failures.size() - 6)).join(QStringLiteral("\n---\n")))),
                     __FILE__, __LINE__);
        return false;
    }

    // The archives the program wrote that were not read yet: their pictures
    // count as kept.
    void readNewArchives(const QStringList &paths)
    {
        for (const QString &p : paths)
            if (!archivesRead.contains(p) && QFileInfo(p).isFile()) {
                archivesRead.insert(p);
                archived.unite(picturesInArchive(p));
            }
    }
    QStringList safetyBackups() const
    {
        QStringList out;
        for (const QString &f :
             QDir(folder->path() + QStringLiteral("/zalohy")).entryList({QStringLiteral("*.tar")}, QDir::Files))
            out << folder->path() + QStringLiteral("/zalohy/") + f;
        return out;
    }

    // What breaks a promise after the round; empty when all hold.
    QStringList faults(const QList<Step> &steps, const State &before)
    {
        using namespace CatalogueCheck;
        QStringList out;
        const Report report = run(TestDb::direct());
        for (const Finding &f : report.findings)
            if (f.kind != Kind::OrphanFile && f.kind != Kind::TemporaryFile && f.kind != Kind::UnusedLookupValue)
                out << kindTitle(f.kind) + QStringLiteral(": ") + f.text;

        // Pictures: those named now join the kept ones; every one ever named is still somewhere.
        LookupLists lists;
        for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
            lists.load(row, TestDb::direct());
        QSet<QByteArray> present;
        QDirIterator it(folder->scanDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                present.insert(sha(f.readAll()));
        }
        QMap<QString, int> names;   // every can is stored once: no two records have one name
        TestDb::direct().forEachRow(QStringLiteral("SELECT ") + recordColumns() + QStringLiteral(" FROM zaznamy"), {},
                                    [&](const QSqlQuery &q) {
                                        const TZaznam z = recordFromRow(q);
                                        const QString name = recordScanName(z, lists);
                                        if (++names[name] == 2)
                                            out << QStringLiteral("can %1 stored twice").arg(z.osobniID.trimmed());
                                        for (const QString &file : {ScanFiles::fullPath(name), ScanFiles::thumbPath(name)}) {
                                            QFile f(file);
                                            if (f.open(QIODevice::ReadOnly))
                                                everNamed.insert(sha(f.readAll()), z.osobniID.trimmed());
                                        }
                                    });
        readNewArchives(archives + safetyBackups());
        for (auto i = everNamed.cbegin(); i != everNamed.cend(); ++i)
            if (!present.contains(i.key()) && !archived.contains(i.key()) && !deletedOnPurpose.contains(i.value()))
                out << QStringLiteral("a picture of can %1 is gone").arg(i.value());

        // What the steps reported, when no restore changed it all meanwhile
        // and no other step of the round worked on the same can.
        bool restored = false, imported = false;
        for (const Step &s : steps) {
            restored = restored || s.kind == QLatin1String("restore");
            imported = imported || s.kind == QLatin1String("import");
        }
        for (const Step &s : steps) {
            if (!s.ended || restored || s.target.isEmpty())
                continue;
            bool alone = true;
            for (const Step &o : steps)
                alone = alone && (&o == &s || o.target != s.target);
            if (!alone)
                continue;
            const int now =
                TestDb::direct().scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy WHERE osobniID=?"), {s.target}).toInt();
            // A save that lost its connection when its row was on the way
            // reports the lost connection: the can may be stored or not (the
            // program finds out at the next "Uložit" of that can and stores
            // no twin; twins are checked above).
            const bool connectionLost = !s.ok && s.said.contains(QStringLiteral("Nepodařilo se spojit s databází"));
            if (s.kind == QLatin1String("save") && s.ok != (now > 0) && !connectionLost)
                out << QStringLiteral("save of %1 reported %2 but the can is %3")
                           .arg(s.target, s.ok ? QStringLiteral("done") : QStringLiteral("failed"),
                                now > 0 ? QStringLiteral("there") : QStringLiteral("missing"));
            if (s.kind == QLatin1String("edit") && s.ok
                && TestDb::direct()
                           .scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy WHERE osobniID=? AND sarze=?"),
                                   {s.target, s.args[1]})
                           .toInt()
                       == 0)
                out << QStringLiteral("edit of %1 reported done but no can has its batch %2").arg(s.target, s.args[1]);
            if (s.kind == QLatin1String("delete") && s.ok && !imported && now >= s.targets)
                out << QStringLiteral("delete of %1 reported done but the can is there").arg(s.target);
        }

        // Archives: one written with nothing else running holds that moment;
        // a restore with nothing else running brings back exactly that.
        if (steps.size() == 1 && steps[0].ended && steps[0].ok) {
            const Step &s = steps[0];
            if (s.kind == QLatin1String("backup"))
                archiveStates.insert(s.archive, state());
            if (s.kind == QLatin1String("restore")) {
                if (archiveStates.contains(s.archive) && !(state() == archiveStates[s.archive]))
                    out << QStringLiteral("the restore of %1 did not bring back the state it was taken from").arg(s.archive);
                for (const QString &safety : safetyBackups())
                    if (!archives.contains(safety)) {
                        archives << safety;
                        archiveStates.insert(safety, before);
                    }
            }
        }
        for (const Step &s : steps)
            if (s.kind == QLatin1String("backup") && s.ended && s.ok)
                archives << s.archive;
        for (const QString &safety : safetyBackups())
            if (!archives.contains(safety))
                archives << safety;
        return out;
    }

private slots:
    void initTestCase() { TestDb::prepare(); }

    void campaign()
    {
        if (qEnvironmentVariable("VZ_PROGRAM").isEmpty())
            QSKIP("VZ_PROGRAM is not set: run the tests through scripts/test");
        const quint32 seed = qEnvironmentVariableIsSet("VZ_CAMPAIGN_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("VZ_CAMPAIGN_SEED"))
                                 : QRandomGenerator::global()->generate();
        const int seconds =
            qEnvironmentVariableIsSet("VZ_CAMPAIGN_SECONDS") ? qEnvironmentVariableIntValue("VZ_CAMPAIGN_SECONDS") : 120;
        qInfo("campaign seed %u for %d s (replay: VZ_CAMPAIGN_SEED=%u)", seed, seconds, seed);
        rng.seed(seed);
        TestDb::reset();
        TestDb::addExampleLookups();
        folder = std::make_unique<CatalogueFolder>();
        if (!qEnvironmentVariableIsSet("VZ_TEST_HOST"))
            relay = std::make_unique<FaultyRelay>(TestDb::settings().socket);

        QElapsedTimer clock;
        clock.start();
        int rounds = 0, kills = 0, together = 0, cuts = 0;
        QMap<QString, int> done;
        while (clock.elapsed() < qint64(seconds) * 1000) {
            QList<Step> steps{reading([&] { return makeStep(); })};
            if (steps[0].kind == QLatin1String("import") && chance(0.3)) {
                steps << steps[0];   // the same folder imported twice at once
                ++together;
            } else if (chance(0.35)) {
                steps << reading([&] { return makeStep(); });
                ++together;
            }
            for (const Step &s : steps)
                if (s.kind == QLatin1String("delete"))
                    deletedOnPurpose.insert(s.target);
            const State before = reading([&] { return state(); });
            const int cutsBefore = relay ? relay->cuts() : 0;
            if (relay && chance(0.15))
                relay->cutAfter(qint64(rng.bounded(20000u)));
            runRound(steps);
            if (relay)
                relay->cutAfter(-1);
            const bool cut = relay && relay->cuts() > cutsBefore;
            cuts += cut ? 1 : 0;
            QStringList round;
            for (const Step &s : steps) {
                round << s.text();
                kills += s.killed ? 1 : 0;
                done[s.kind] += s.ended && s.ok ? 1 : 0;
            }
            log << QStringLiteral("%1: %2%3")
                       .arg(++rounds)
                       .arg(round.join(QStringLiteral("  ||  ")), cut ? QStringLiteral("  [a connection cut]") : QString());
            if (qEnvironmentVariableIsSet("VZ_CAMPAIGN_TRACE"))
                std::fprintf(stderr, "%s\n", qPrintable(log.last()));
            if (QTest::currentTestFailed())
                break;
            // A killed step, or one whose connection was cut, is followed
            // by the program's next start, as a collector's would be: the
            // check command starts it and reads.
            bool killed = cut;
            for (const Step &s : steps)
                killed = killed || s.killed;
            if (killed && !startProgram())
                break;
            const QStringList found = reading([&] { return faults(steps, before); });
            if (!found.isEmpty()) {
                QFAIL(qPrintable(QStringLiteral("seed %1, after round %2:\n  %3\nsteps:\n  %4")
                                     .arg(seed)
                                     .arg(rounds)
                                     .arg(found.join(QStringLiteral("\n  ")),
                                          log.mid(std::max<qsizetype>(0, log.size() - 40)).join(QStringLiteral("\n  ")))));
            }
        }
        if (QTest::currentTestFailed()) {
            qInfo("seed %u, steps:\n  %s", seed,
                  qPrintable(log.mid(std::max<qsizetype>(0, log.size() - 40)).join(QStringLiteral("\n  "))));
            return;
        }
        QStringList counts;
        for (auto i = done.cbegin(); i != done.cend(); ++i)
            counts << QStringLiteral("%1 %2").arg(i.value()).arg(i.key());
        qInfo("seed %u: %d rounds (%d with two steps at once), %d kills, %d connections cut; completed: %s; %lld pictures "
              "followed, %d cans now",
              seed, rounds, together, kills, cuts, qPrintable(counts.join(QStringLiteral(", "))), qlonglong(everNamed.size()),
              int(cans().size()));
        QVERIFY(rounds > 5);
    }
};

int main(int argc, char **argv)
{
    if (argc > 2 && QByteArray(argv[1]) == "--step")
        return runStep(argc, argv);
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "86400000");
    QApplication app(argc, argv);
    TestCampaign t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_campaign.moc"
