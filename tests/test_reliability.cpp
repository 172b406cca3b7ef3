// Faults while the program runs, on the real server and real files: the
// server connection lost under every kind of action, the process killed at
// any point of a save, a rename, an import or a delete, a delete that the
// server refuses or loses halfway, a scan folder that is read-only, full or
// not a folder, and broken picture files loaded in the windows; the answer
// to a change lost after the server ran it, two copies storing the same can
// or lookup value at the same moment, and a delete or a save of a can that
// another collector changed meanwhile.
#include "browser/formmain.h"
#include "charts/formgrafy.h"
#include "records/clock.h"
#include "connection/errors.h"
#include "import/scanimport.h"
#include "lookups/lookupmaintenance.h"
#include "lookups/lookuppictures.h"
#include "pictures/recordsave.h"
#include "pictures/scanowners.h"
#include "pictures/scanstore.h"
#include "editor/formnovyzaznam.h"
#include "importer/formimport.h"
#include "tests/uifixture.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <thread>
#include <sys/mount.h>
#include <unistd.h>

namespace {
const QDateTime kNow = QDateTime(QDate(2024, 6, 15), QTime(10, 30));
const QString kDbMessage = QStringLiteral("Nepodařilo se spojit s databází");
const QString kFileMessage = QStringLiteral("Nepodařilo se uložit soubor!");
const QString kInserted = QStringLiteral("✔ ZÁZNAM BYL ÚSPĚŠNĚ KATALOGIZOVÁN A VLOŽEN DO DATABÁZE ✔");
const QString kUpdated = QStringLiteral("✔ ZÁZNAM BYL ÚSPĚŠNĚ UPRAVEN ✔");
const QString kNoFile = QStringLiteral("Nevybral jsi žádný soubor!");

// Set by main(): this process has a mount namespace of its own, so the
// tests may mount small file systems over a scan folder.
bool g_canMount = false;

void choose(QComboBox *c, const QString &text)
{
    const int i = c->findText(text);
    if (i < 0)
        qFatal("no item %s", qPrintable(text));
    c->setCurrentIndex(i);
    emit c->activated(i);
}

QStringList scanFiles(const QString &scanDir)
{
    QStringList files = QDir(scanDir).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    return files;
}

int rowCount()
{
    return TestDb::direct().scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy")).toInt();
}

const QString kDeleted = QStringLiteral("Záznam odstraněn.");

// Ends the main connection from the server's side, as a server restart or
// an administrator's KILL does, and waits until the server has dropped it.
void killMainConnection()
{
    const qint64 id = Database::main().scalar(QStringLiteral("SELECT CONNECTION_ID()")).toLongLong();
    Database &direct = TestDb::direct();
    direct.exec(QStringLiteral("KILL CONNECTION %1").arg(id));
    QElapsedTimer t;
    t.start();
    while (direct.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID=?"), {id}).toInt() > 0) {
        if (t.elapsed() > 10000)
            qFatal("the server did not drop connection %lld", id);
        QThread::msleep(10);
    }
}

// A picture with detail in it, so that its JPEG is large.
QImage noisyImage(int w, int h, quint32 seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<quint32 *>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = 0xff000000u | (rng.generate() & 0xffffffu);
    }
    return img;
}

QByteArray jpegBytes(const QImage &img, int quality = 90)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG", quality);
    return out;
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
}

// ---------------------------------------------------------------- killed saves

// What a catalogue folder holds after saves that may have been killed.
struct CatalogueState {
    int rows = 0;
    int pictures = 0;      // files named *.jpg
    int orphans = 0;       // whole pictures that no record names
    int temporaries = 0;   // anything else (unfinished temporary files)
    QStringList faults;    // what breaks the promise: must stay empty
};

// Checks that every record has both pictures, each a whole JPEG, and that
// every file under a picture name is a whole JPEG.
CatalogueState inspectCatalogue(const QString &scanDir)
{
    CatalogueState s;
    LookupLists lists;
    for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
        lists.load(row, TestDb::direct());
    QSet<QString> named;
    TestDb::direct().forEachRow(
        QStringLiteral("SELECT ") + recordColumns() + QStringLiteral(" FROM zaznamy"), {}, [&](const QSqlQuery &q) {
            ++s.rows;
            const QString name = recordScanName(recordFromRow(q), lists);
            for (const QString &file : {name + QStringLiteral(".jpg"), QStringLiteral("mini_") + name + QStringLiteral(".jpg")}) {
                named.insert(file);
                if (!QFileInfo(scanDir + QLatin1Char('/') + file).isFile())
                    s.faults << QStringLiteral("record %1 lacks %2").arg(q.value(0).toLongLong()).arg(file);
            }
        });
    for (const QString &file : scanFiles(scanDir)) {
        if (!file.endsWith(QLatin1String(".jpg"))) {
            ++s.temporaries;
            continue;
        }
        ++s.pictures;
        if (!named.contains(file))
            ++s.orphans;
        const QString path = scanDir + QLatin1Char('/') + file;
        if (QImageReader(path).format() != "jpeg")
            s.faults << file + QStringLiteral(": not a JPEG");
        try {
            ScanStore::loadPicture(path);   // refuses truncated and corrupt pictures
        } catch (const AppError &e) {
            s.faults << file + QStringLiteral(": ") + e.message();
        }
    }
    return s;
}

// Stores a record of brand `brand` for each osobní ID, with both pictures
// under its scan name (in the working directory's catalogue folder).
void addRecordsWithPictures(const QList<std::pair<int, const char *>> &records)
{
    const QByteArray picture = jpegBytes(noisyImage(600, 400, 5));
    LookupLists lists;
    for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
        lists.load(row, TestDb::direct());
    for (const auto &[brand, osobniID] : records) {
        const TZaznam z = TestDb::sampleRecord(brand, QString::fromLatin1(osobniID));
        TestDb::addRecord(z);
        const QString name = recordScanName(z, lists);
        writeFile(ScanFiles::fullPath(name), picture);
        writeFile(ScanFiles::thumbPath(name), picture);
    }
}

int g_killAtStep = 0;
int g_stepsSeen = 0;
QStringList g_stepsRecorded;

void recordStep(const char *step)
{
    g_stepsRecorded << QString::fromLatin1(step);
}

void killAtChosenStep(const char *)
{
    if (++g_stepsSeen == g_killAtStep)
        ::raise(SIGKILL);
}

// The child of the killed imports: imports every scan of a folder, adding
// the lookup values the names need; prints "ready" before it starts.
//   --child-import <catalogue folder> <source folder> <kill at step, 0: never>
int childImport(int argc, char **argv)
{
    if (argc < 5)
        return 64;
    QGuiApplication app(argc, argv);
    Clock::setSource([] { return kNow; });
    if (!QDir::setCurrent(QString::fromLocal8Bit(argv[2])))
        return 65;
    g_killAtStep = std::atoi(argv[4]);
    Database &db = Database::main();
    db.open(TestDb::settings());
    if (g_killAtStep > 0)
        ScanStore::saveStepHookForTests = killAtChosenStep;
    const ScanImport::Folder folder = ScanImport::scanFolder(db, QString::fromLocal8Bit(argv[3]));
    std::printf("ready\n");
    std::fflush(stdout);
    const ScanImport::Summary s = ScanImport::importFiles(db, folder, {}, ScanImport::Options{true, false});
    if (s.count(ScanImport::Outcome::Failed) > 0 || !s.error.isEmpty()) {
        std::fprintf(stderr, "import: %s\n", qPrintable(s.text(false)));
        return 3;
    }
    std::printf("imported %d\n", s.count(ScanImport::Outcome::Imported));
    return 0;
}

}   // namespace

// The helpers that look inside the windows (widgets/testaccess.h).
struct WindowProbe {
    // A new editor with a Zenit can filled in and `picture` loaded as its scan.
    static std::unique_ptr<TFormNovyZaznam> newZenit(ScriptedDialogs &dlg, const QString &picture,
                                                     const QString &sarze = QString())
    {
        auto e = std::make_unique<TFormNovyZaznam>();
        choose(e->DBLookupComboBox1, QStringLiteral("Zenit"));
        choose(e->DBLookupComboBox2, QStringLiteral("250"));
        choose(e->DBLookupComboBox3, QStringLiteral("Mango"));
        choose(e->DBLookupComboBox4, QStringLiteral("PL"));
        choose(e->DBLookupComboBox6, QStringLiteral("folie"));
        choose(e->DBLookupComboBox7, QStringLiteral("P1"));
        e->EditosobniID->setText(QStringLiteral("k"));
        e->EditSarze->setText(sarze);
        if (!picture.isEmpty()) {
            dlg.pictures << picture;
            e->OpenFileBtn->click();
        }
        return e;
    }

    // An editor on a stored record, opened the way the main window opens it for an update.
    static std::unique_ptr<TFormNovyZaznam> openForUpdate(Database &db, qint64 id)
    {
        const std::optional<TZaznam> z = readStoredRecord(db, id);
        if (!z)
            return nullptr;
        auto e = std::make_unique<TFormNovyZaznam>();
        e->prepareUpdate(*z);
        e->takeStoredScan();
        return e;
    }

    // Selects the grid row of the record with `osobniID`, as a click on it does.
    static bool selectRecord(TFormMain &w, const QString &osobniID)
    {
        const TZaznamList &rows = w.SORTED ? w.LPOMZAZNAMY : w.LZAZNAMY;
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].osobniID.trimmed() != osobniID)
                continue;
            w.setRecordNumber(i + 1);
            w.DBGridMainCellClick();
            return w.selectedRecord() && w.selectedRecord()->osobniID.trimmed() == osobniID;
        }
        return false;
    }

    // The child: saves records with a large picture through the real editor in
    // a loop, each inserted and then updated under a new scan name.
    //   --child-save <catalogue folder> <picture> <kill at step, 0: never> <cycles>
    static int childSave(int argc, char **argv)
    {
        if (argc < 6)
            return 64;
        QApplication app(argc, argv);
        auto *dlg = new ScriptedDialogs;
        Dialogs::install(dlg);
        Clock::setSource([] { return kNow; });
        const QString folder = QString::fromLocal8Bit(argv[2]);
        const QString picture = QString::fromLocal8Bit(argv[3]);
        g_killAtStep = std::atoi(argv[4]);
        const int cycles = std::atoi(argv[5]);
        if (!QDir::setCurrent(folder))
            return 65;
        Database &db = Database::main();
        db.open(TestDb::settings());
        if (g_killAtStep > 0)
            ScanStore::saveStepHookForTests = killAtChosenStep;
        std::printf("ready\n");
        std::fflush(stdout);
        const QString tag = QStringLiteral("p%1c").arg(::getpid());
        for (int i = 0; i < cycles; ++i) {
            const QString sarze = tag + QString::number(i);
            dlg->clear();
            auto e = newZenit(*dlg, picture, sarze);
            e->PostBtn->click();
            if (dlg->messages != QStringList{kInserted}) {
                std::fprintf(stderr, "insert: %s\n", qPrintable(dlg->messages.join(QLatin1Char('|'))));
                return 3;
            }
            const qint64 id = db.scalar(QStringLiteral("SELECT id FROM zaznamy WHERE sarze=?"), {sarze}).toLongLong();
            dlg->clear();
            auto u = openForUpdate(db, id);
            u->EditSarze->setText(sarze + QStringLiteral("u"));
            u->PostBtn->click();
            if (dlg->messages != QStringList{kUpdated}) {
                std::fprintf(stderr, "update: %s\n", qPrintable(dlg->messages.join(QLatin1Char('|'))));
                return 4;
            }
        }
        return 0;
    }

    // The child of the killed renames: renames the brand "Zenit" to "Zenith"
    // through the editor's ✎ and ✔.
    //   --child-rename <catalogue folder> <kill at step, 0: never>
    static int childRename(int argc, char **argv)
    {
        if (argc < 4)
            return 64;
        QApplication app(argc, argv);
        auto *dlg = new ScriptedDialogs;
        Dialogs::install(dlg);
        Clock::setSource([] { return kNow; });
        if (!QDir::setCurrent(QString::fromLocal8Bit(argv[2])))
            return 65;
        g_killAtStep = std::atoi(argv[3]);
        Database::main().open(TestDb::settings());
        if (g_killAtStep > 0)
            ScanStore::saveStepHookForTests = killAtChosenStep;
        TFormNovyZaznam e;
        e.MenuItem1_2->trigger();
        dlg->clear();
        choose(e.DBLookupComboBox1, QStringLiteral("Zenit"));
        e.editButton(RowZnacky)->click();
        e.entryBox(RowZnacky)->setText(QStringLiteral("Zenith"));
        e.okButton(RowZnacky)->click();
        if (!dlg->messages.isEmpty()) {
            std::fprintf(stderr, "rename: %s\n", qPrintable(dlg->messages.join(QLatin1Char('|'))));
            return 3;
        }
        return 0;
    }

    // The child of the killed deletes: deletes the record with osobní ID "a"
    // through the main window (its row chosen, the question answered yes).
    //   --child-delete <catalogue folder> <kill at step, 0: never>
    static int childDelete(int argc, char **argv)
    {
        if (argc < 4)
            return 64;
        QApplication app(argc, argv);
        auto *dlg = new ScriptedDialogs;
        Dialogs::install(dlg);
        Clock::setSource([] { return kNow; });
        if (!QDir::setCurrent(QString::fromLocal8Bit(argv[2])))
            return 65;
        g_killAtStep = std::atoi(argv[3]);
        if (g_killAtStep > 0)
            ScanStore::saveStepHookForTests = killAtChosenStep;
        TFormMain w(TestDb::settings());
        w.show();
        w.MenuItem2_1->trigger();
        if (!selectRecord(w, QStringLiteral("a")))
            return 5;
        dlg->clear();
        dlg->defaultAnswer = true;
        w.DeleteBtnMainClick();
        if (dlg->messages != QStringList{kDeleted}) {
            std::fprintf(stderr, "delete: %s\n", qPrintable(dlg->messages.join(QLatin1Char('|'))));
            return 3;
        }
        return 0;
    }
};

namespace {
const auto newZenit = [](auto &&...a) { return WindowProbe::newZenit(std::forward<decltype(a)>(a)...); };
const auto openForUpdate = [](auto &&...a) { return WindowProbe::openForUpdate(std::forward<decltype(a)>(a)...); };
const auto selectRecord = [](auto &&...a) { return WindowProbe::selectRecord(std::forward<decltype(a)>(a)...); };
const auto childSave = [](auto &&...a) { return WindowProbe::childSave(std::forward<decltype(a)>(a)...); };
const auto childRename = [](auto &&...a) { return WindowProbe::childRename(std::forward<decltype(a)>(a)...); };
const auto childDelete = [](auto &&...a) { return WindowProbe::childDelete(std::forward<decltype(a)>(a)...); };

// ---------------------------------------------------------------- small file systems

// Mounts a tmpfs of `bytes` over `dir` (in this process's own mount
// namespace); read-only with `readOnly` after `arrange` has filled it.
struct SmallFileSystem {
    QString dir;
    bool mounted = false;
    SmallFileSystem(const QString &d, qint64 bytes)
        : dir(d)
    {
        const QByteArray opts = "size=" + QByteArray::number(bytes) + ",mode=0755";
        mounted = ::mount("vz-scan", QFile::encodeName(dir).constData(), "tmpfs", 0, opts.constData()) == 0;
    }
    bool makeReadOnly()
    {
        return ::mount("vz-scan", QFile::encodeName(dir).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    ~SmallFileSystem()
    {
        if (mounted)
            ::umount2(QFile::encodeName(dir).constData(), MNT_DETACH);
    }
};

// Fills the file system of `dir` up to the last byte.
void fillUp(const QString &dir)
{
    QFile f(dir + QStringLiteral("/filler"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        qFatal("cannot open filler");
    const QByteArray block(512, 'x');
    while (f.write(block) == block.size()) {}
    const QByteArray byte(1, 'x');
    while (f.write(byte) == 1) {}
}

// ---------------------------------------------------------------- broken pictures

// Bytes of the broken picture files the windows must refuse.
QByteArray brokenPicture(const QString &kind)
{
    const QByteArray jpeg = jpegBytes(noisyImage(200, 150, 7));
    if (kind == QLatin1String("zero bytes"))
        return QByteArray();
    if (kind == QLatin1String("not a picture"))
        return QByteArrayLiteral("%PDF-1.4 this is not a picture\n");
    if (kind == QLatin1String("truncated"))
        return jpeg.first(jpeg.size() / 2);
    if (kind == QLatin1String("corrupt header")) {
        QByteArray b = jpeg;
        QRandomGenerator rng(3);
        for (int i = 2; i < 400; ++i)
            b[i] = char(rng.bounded(256));
        return b;
    }
    if (kind == QLatin1String("enormous header")) {
        // 30000 x 30000 announced in the frame header, a few bytes of data.
        QByteArray b = jpeg;
        for (int i = 2; i + 8 < b.size(); ++i) {
            const uchar m = uchar(b[i + 1]);
            if (uchar(b[i]) == 0xFF && (m == 0xC0 || m == 0xC2)) {
                b[i + 5] = char(30000 >> 8);
                b[i + 6] = char(30000 & 0xFF);
                b[i + 7] = char(30000 >> 8);
                b[i + 8] = char(30000 & 0xFF);
                return b;
            }
        }
        qFatal("no frame header");
    }
    qFatal("unknown kind %s", qPrintable(kind));
}
}

class TestReliability : public QObject {
    Q_OBJECT
    std::unique_ptr<ScriptedDialogsScope> d;
    ScriptedDialogs &dlg() { return **d; }

private slots:
    void initTestCase()
    {
        TestDb::prepare();
        Clock::setSource([] { return kNow; });
    }
    void init()
    {
        TestDb::reset();
        TestDb::addExampleLookups();
        d = std::make_unique<ScriptedDialogsScope>();
    }
    void cleanup()
    {
        d.reset();
        Database::main().close();
    }

    // ------------------------------------------------------------ lost connection

    // The server drops the program's connection; the next action reports the
    // database message, changes nothing, and the action after it works on a
    // new connection without restarting anything.
    void lostConnection_data()
    {
        QTest::addColumn<QString>("action");
        for (const char *a :
             {"view", "Refresh", "filter", "insert save", "update save", "lookup insert", "lookup rename", "delete"})
            QTest::newRow(a) << QString::fromLatin1(a);
    }
    void lostConnection()
    {
        QFETCH(QString, action);
        CatalogueFolder folder;
        for (int i = 0; i < 3; ++i) {
            TZaznam z = TestDb::sampleRecord(1 + i % 2, QStringLiteral("r%1").arg(i));
            TestDb::addRecord(z);
        }
        const QString picture = writeTestJpeg(folder.path() + QStringLiteral("/can.jpg"), 300, 200);

        std::unique_ptr<TFormMain> w;
        std::unique_ptr<TFormNovyZaznam> e;
        std::function<void()> act;
        std::function<void()> verifyDone;
        if (action == QLatin1String("view") || action == QLatin1String("Refresh") || action == QLatin1String("filter")
            || action == QLatin1String("delete")) {
            w = std::make_unique<TFormMain>(TestDb::settings());
            w->show();
            if (action == QLatin1String("delete")) {
                // Every record with its pictures; "r1" goes.
                LookupLists lists;
                for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
                    lists.load(row, TestDb::direct());
                TestDb::direct().forEachRow(QStringLiteral("SELECT ") + recordColumns() + QStringLiteral(" FROM zaznamy"), {},
                                            [&](const QSqlQuery &q) {
                                                const QString name = recordScanName(recordFromRow(q), lists);
                                                writeTestJpeg(ScanFiles::fullPath(name), 60, 40);
                                                writeTestJpeg(ScanFiles::thumbPath(name), 60, 40);
                                            });
                w->MenuItem2_1->trigger();
                dlg().defaultAnswer = true;
                // The click on the row runs no statement: the delete's first one meets the lost connection.
                act = [&] {
                    QVERIFY(selectRecord(*w, QStringLiteral("r1")));
                    w->DeleteBtnMainClick();
                };
                verifyDone = [&] {
                    QCOMPARE(rowCount(), 2);
                    QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy WHERE osobniID='r1'")).toInt(),
                             0);
                    QCOMPARE(scanFiles(folder.scanDir()).size(), 4);
                    const QString faults = inspectCatalogue(folder.scanDir()).faults.join(QStringLiteral("; "));
                    QVERIFY2(faults.isEmpty(), qPrintable(faults));
                };
            } else if (action == QLatin1String("view")) {
                act = [&] { w->MenuItem2_1->trigger(); };
                verifyDone = [&] { QCOMPARE(w->LZAZNAMY.size(), 3); };
            } else if (action == QLatin1String("Refresh")) {
                w->MenuItem2_1->trigger();
                act = [&] { w->Refresh(); };
                verifyDone = [&] { QCOMPARE(w->LZAZNAMY.size(), 3); };
            } else {
                w->MenuItem2_2->trigger();
                act = [&] { w->DBLookupComboBox2->setCurrentIndex(w->DBLookupComboBox2->findText(QStringLiteral("Zenit"))); };
                verifyDone = [&] {
                    QCOMPARE(w->LPOMZAZNAMY.size(), 1);
                    QCOMPARE(w->StaticTextPocet1->text(), QStringLiteral("1"));
                };
            }
        } else {
            Database::main().open(TestDb::settings());
            if (action == QLatin1String("insert save")) {
                e = newZenit(dlg(), picture);
                act = [&] { e->PostBtn->click(); };
                verifyDone = [&] {
                    QCOMPARE(rowCount(), 4);
                    QCOMPARE(scanFiles(folder.scanDir()).size(), 2);
                };
            } else if (action == QLatin1String("update save")) {
                e = newZenit(dlg(), picture);
                e->PostBtn->click();
                const qint64 id = TestDb::direct().scalar(QStringLiteral("SELECT MAX(id) FROM zaznamy")).toLongLong();
                e = openForUpdate(Database::main(), id);
                e->EditSarze->setText(QStringLiteral("L2"));
                act = [&] { e->PostBtn->click(); };
                verifyDone = [&, id] {
                    QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT sarze FROM zaznamy WHERE id=?"), {id}).toString(),
                             QStringLiteral("L2"));
                    QCOMPARE(scanFiles(folder.scanDir()).size(), 2);
                };
            } else {
                e = std::make_unique<TFormNovyZaznam>();
                if (action == QLatin1String("lookup insert")) {
                    act = [&] {
                        e->addButton(RowZnacky)->click();
                        e->entryBox(RowZnacky)->setText(QStringLiteral("Tiger"));
                        e->okButton(RowZnacky)->click();
                    };
                } else {
                    e->MenuItem1_2->trigger();
                    dlg().clear();
                    choose(e->DBLookupComboBox1, QStringLiteral("Zenit"));
                    act = [&] {
                        e->editButton(RowZnacky)->click();
                        e->entryBox(RowZnacky)->setText(QStringLiteral("Tiger"));
                        e->okButton(RowZnacky)->click();
                    };
                }
                verifyDone = [&] {
                    QVERIFY(TestDb::direct().scalar(QStringLiteral("SELECT COUNT(*) FROM znacky WHERE znacka='Tiger'")).toInt()
                            == 1);
                    QVERIFY(e->DBLookupComboBox1->findText(QStringLiteral("Tiger")) >= 0);
                };
            }
        }
        dlg().clear();
        const QStringList filesBefore = scanFiles(folder.scanDir());
        const QString tableBefore =
            TestDb::direct()
                .scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS('|', id, sarze, znacka) ORDER BY id) FROM zaznamy"))
                .toString();
        const QString brandsBefore =
            TestDb::direct()
                .scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS('|', ID, znacka) ORDER BY ID) FROM znacky"))
                .toString();

        killMainConnection();
        act();
        QCOMPARE(dlg().messages, QStringList{kDbMessage});
        // Nothing of the failed action stays behind.
        QCOMPARE(scanFiles(folder.scanDir()), filesBefore);
        QCOMPARE(TestDb::direct()
                     .scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS('|', id, sarze, znacka) ORDER BY id) FROM zaznamy"))
                     .toString(),
                 tableBefore);
        QCOMPARE(TestDb::direct()
                     .scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS('|', ID, znacka) ORDER BY ID) FROM znacky"))
                     .toString(),
                 brandsBefore);

        // The same action again, on a new connection.
        dlg().clear();
        if (action == QLatin1String("filter") && w->DBLookupComboBox2->currentText() == QLatin1String("Zenit"))
            w->StornoBtn1Click();   // choosing the same brand again would change nothing
        dlg().clear();
        act();
        QVERIFY2(dlg().messages.isEmpty() || dlg().messages == QStringList{kInserted} || dlg().messages == QStringList{kUpdated}
                     || dlg().messages == QStringList{kDeleted},
                 qPrintable(dlg().messages.join(QLatin1Char('|'))));
        verifyDone();
    }

    // ------------------------------------------------------------ lost answers

    // The server runs the statement that stores the change, but its answer
    // never reaches the program: the connection drops just then. The
    // program asks again on a new connection and reports what is true: the
    // change is stored, once, with both pictures; "Uložit" or an import run
    // again adds no twin.
    void lostAnswer_data()
    {
        QTest::addColumn<QString>("action");
        for (const char *a : {"new save", "new save, server away", "update", "delete", "import", "rename"})
            QTest::newRow(a) << QString::fromLatin1(a);
    }
    void lostAnswer()
    {
        QFETCH(QString, action);
        CatalogueFolder folder;
        FaultyRelay relay(QString::fromLocal8Bit(qgetenv("VZ_TEST_SOCKET")));
        const QString picture = writeTestJpeg(folder.path() + QStringLiteral("/can.jpg"), 300, 200);
        auto noFaults = [&] {
            const CatalogueState state = inspectCatalogue(folder.scanDir());
            return state.faults.join(QStringLiteral("; "));
        };
        if (action == QLatin1String("new save")) {
            Database::main().open(relay.settings());
            auto e = newZenit(dlg(), picture);
            dlg().clear();
            relay.dropAnswerTo("COMMIT", "INSERT INTO zaznamy");
            e->PostBtn->click();
            QVERIFY(relay.dropped());
            QCOMPARE(dlg().messages, QStringList{kInserted});
            // "Uložit" again asks about another piece of the can; no means no twin.
            dlg().clear();
            e->PostBtn->click();
            QCOMPARE(dlg().confirmations.size(), 1);
            QCOMPARE(rowCount(), 1);
            QCOMPARE(scanFiles(folder.scanDir()).size(), 2);
        } else if (action == QLatin1String("new save, server away")) {
            // The server cannot be asked until later: the save reports the
            // lost connection and keeps the pictures; "Uložit" again, once
            // the server is back, finds the can stored and adds no twin.
            Database::main().open(relay.settings());
            auto e = newZenit(dlg(), picture);
            dlg().clear();
            relay.dropAnswerTo("COMMIT", "INSERT INTO zaznamy");
            relay.refuseConnections(true);
            e->PostBtn->click();
            QVERIFY(relay.dropped());
            QCOMPARE(dlg().messages, QStringList{kDbMessage});
            QCOMPARE(rowCount(), 1);
            QCOMPARE(scanFiles(folder.scanDir()).size(), 2);
            relay.refuseConnections(false);
            dlg().clear();
            e->PostBtn->click();
            QCOMPARE(dlg().messages, QStringList{kInserted});
            QCOMPARE(dlg().confirmations, QStringList());
            QCOMPARE(rowCount(), 1);
            QCOMPARE(e->savedIds.size(), 1);
        } else if (action == QLatin1String("update")) {
            Database::main().open(relay.settings());
            auto e = newZenit(dlg(), picture);
            e->PostBtn->click();
            const qint64 id = TestDb::direct().scalar(QStringLiteral("SELECT MAX(id) FROM zaznamy")).toLongLong();
            e = openForUpdate(Database::main(), id);
            e->EditSarze->setText(QStringLiteral("L2"));
            dlg().clear();
            relay.dropAnswerTo("COMMIT", "UPDATE zaznamy");
            e->PostBtn->click();
            QVERIFY(relay.dropped());
            QCOMPARE(dlg().messages, QStringList{kUpdated});
            QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT sarze FROM zaznamy WHERE id=?"), {id}).toString(),
                     QStringLiteral("L2"));
            QCOMPARE(rowCount(), 1);
            QCOMPARE(scanFiles(folder.scanDir()).size(), 2);   // moved to the new name
        } else if (action == QLatin1String("delete")) {
            addRecordsWithPictures({{1, "r1"}, {2, "r2"}});
            TFormMain w(relay.settings());
            w.show();
            w.MenuItem2_1->trigger();
            dlg().defaultAnswer = true;
            QVERIFY(selectRecord(w, QStringLiteral("r1")));
            dlg().clear();
            relay.dropAnswerTo("DELETE FROM zaznamy");
            w.DeleteBtnMainClick();
            QVERIFY(relay.dropped());
            QCOMPARE(dlg().messages, QStringList{kDeleted});
            QCOMPARE(rowCount(), 1);
            QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy WHERE osobniID='r1'")).toInt(), 0);
            QCOMPARE(scanFiles(folder.scanDir()).size(), 2);   // r1's went with it
        } else if (action == QLatin1String("rename")) {
            // The brand's rename commits, its answer is lost: the program
            // learns from the row that it is renamed and keeps the moved
            // pictures (taking them back would leave the cans without).
            addRecordsWithPictures({{2, "r1"}, {2, "r2"}});
            Database db;
            db.open(relay.settings());
            relay.dropAnswerTo("COMMIT", "UPDATE znacky");
            renameLookupValueWithPictures(db, RowZnacky, 2, QStringLiteral("Zenit Nový"));
            QVERIFY(relay.dropped());
            QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT znacka FROM znacky WHERE ID=2")).toString(),
                     QStringLiteral("Zenit Nový"));
            QCOMPARE(scanFiles(folder.scanDir()).size(), 4);
        } else {
            QTemporaryDir sources;
            for (int i = 0; i < 3; ++i)
                writeFile(sources.filePath(
                              QStringLiteral("Zenit_Mango-250-PL-i%1-P1_250_PL_P1_folie______0_1_0__0_0_1_R1_3_12__.jpg").arg(i)),
                          jpegBytes(noisyImage(120, 80, quint32(i + 1))));
            Database db;
            db.open(relay.settings());
            const ScanImport::Folder read = ScanImport::scanFolder(db, sources.path());
            relay.dropAnswerTo("COMMIT", "INSERT INTO zaznamy");
            const ScanImport::Summary s = ScanImport::importFiles(db, read, {}, {});
            QVERIFY(relay.dropped());
            QVERIFY2(s.error.isEmpty(), qPrintable(s.text()));
            QCOMPARE(s.count(ScanImport::Outcome::Imported), 3);
            QCOMPARE(rowCount(), 3);
            // The same folder again: everything is in the catalogue already.
            const ScanImport::Summary again = ScanImport::importFiles(db, ScanImport::scanFolder(db, sources.path()), {}, {});
            QCOMPARE(again.count(ScanImport::Outcome::Imported), 0);
            QCOMPARE(again.count(ScanImport::Outcome::Skipped), 3);
            QCOMPARE(rowCount(), 3);
            QCOMPARE(scanFiles(folder.scanDir()).size(), 6);
        }
        const QString faults = noFaults();
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

    // ------------------------------------------------------------ at the same moment

    // Two copies of the program import the same folder at the same moment:
    // every can is stored once, with its pictures, and each file counts as
    // imported by one of them and as already in the catalogue by the other.
    void twoImportsAtOnce()
    {
        CatalogueFolder folder;
        QTemporaryDir sources;
        constexpr int kFiles = 40;
        for (int i = 0; i < kFiles; ++i)
            writeFile(sources.filePath(
                          QStringLiteral("Zenit_Mango-250-PL-t%1-P1_250_PL_P1_folie______0_1_0__0_0_1_R1_3_12__.jpg").arg(i)),
                      jpegBytes(noisyImage(80, 60, quint32(i + 1))));
        std::atomic<int> ready{0};
        ScanImport::Summary summaries[2];
        auto importer = [&](int k) {
            Database db;
            db.open(TestDb::settings());
            const ScanImport::Folder read = ScanImport::scanFolder(db, sources.path());
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
            summaries[k] = ScanImport::importFiles(db, read, {}, {});
            db.close();
        };
        std::thread first(importer, 0), second(importer, 1);
        first.join();
        second.join();
        for (const ScanImport::Summary &s : summaries) {
            QVERIFY2(s.error.isEmpty(), qPrintable(s.text()));
            QCOMPARE(s.count(ScanImport::Outcome::Failed), 0);
        }
        QCOMPARE(summaries[0].count(ScanImport::Outcome::Imported) + summaries[1].count(ScanImport::Outcome::Imported), kFiles);
        QCOMPARE(rowCount(), kFiles);
        QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT COUNT(DISTINCT osobniID) FROM zaznamy")).toInt(), kFiles);
        const CatalogueState state = inspectCatalogue(folder.scanDir());
        QVERIFY2(state.faults.isEmpty(), qPrintable(state.faults.join(QStringLiteral("; "))));
        QCOMPARE(state.pictures, 2 * kFiles);
        QCOMPARE(state.orphans, 0);
    }

    // Two copies add the same new lookup values at the same moment, each with
    // its lists loaded at another time (so each picks another free id): each
    // value is stored once, and both copies get its one id.
    void sameValueAddedAtOnce()
    {
        const QStringList values = {"Tiger",      "Kong",  "Burn",      "Rockstar", "Semtex", "Hell",
                                    "Relentless", "Nocco", "Big Shock", "Reign",    "tiger",  "Kong "};
        std::atomic<int> ready{0};
        QList<int> ids[2];
        auto adder = [&](int k) {
            Database db;
            db.open(TestDb::settings());
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
            for (const QString &v : values)
                ids[k] << insertLookupValue(db, RowZnacky, k == 0 ? 2 : 60, v);
            db.close();
        };
        std::thread first(adder, 0), second(adder, 1);
        first.join();
        second.join();
        QCOMPARE(ids[0], ids[1]);
        for (const QString &v : values)
            QCOMPARE(TestDb::direct()
                         .scalar(QStringLiteral("SELECT COUNT(*) FROM znacky WHERE BINARY znacka = BINARY ?"), {v})
                         .toInt(),
                     1);
        QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT COUNT(*) FROM znacky")).toInt(), 2 + int(values.size()));
    }

    // ------------------------------------------------------------ changed meanwhile

    // The collector asks to delete "g003"; meanwhile another collector made
    // it "g103" (and its pictures moved with it). Nothing is deleted, the
    // collector is told so and offered the can as it is now.
    void deleteOfCanChangedMeanwhile()
    {
        CatalogueFolder folder;
        addRecordsWithPictures({{1, "g003"}, {2, "g004"}});
        const qint64 id = TestDb::direct().scalar(QStringLiteral("SELECT id FROM zaznamy WHERE osobniID='g003'")).toLongLong();
        LookupLists lists;
        for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
            lists.load(row, TestDb::direct());
        const TZaznam shown = *readStoredRecord(TestDb::direct(), id);
        auto changeElsewhere = [&] {
            TestDb::direct().exec(QStringLiteral("UPDATE zaznamy SET osobniID='g103' WHERE id=?"), {id});
            const QString from = recordScanName(shown, lists);
            const QString to = recordScanName(*readStoredRecord(TestDb::direct(), id), lists);
            QVERIFY(QFile::rename(ScanFiles::fullPath(from), ScanFiles::fullPath(to)));
            QVERIFY(QFile::rename(ScanFiles::thumbPath(from), ScanFiles::thumbPath(to)));
        };

        // The main window.
        TFormMain w(TestDb::settings());
        w.show();
        w.MenuItem2_1->trigger();
        QVERIFY(selectRecord(w, QStringLiteral("g003")));
        changeElsewhere();
        dlg().clear();
        dlg().answers = {true, true};   // delete it; show it as it is now
        w.DeleteBtnMainClick();
        QCOMPARE(dlg().messages, QStringList());
        QCOMPARE(dlg().confirmations.size(), 2);
        QCOMPARE(dlg().confirmations[1],
                 QStringLiteral("Záznam byl mezitím změněn|Tuto plechovku mezitím změnil nebo smazal někdo jiný, proto NEBYLA "
                                "odstraněna.\n\nNačíst katalog znovu a ukázat plechovku tak, jak je teď uložená?"));
        QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT osobniID FROM zaznamy WHERE id=?"), {id}).toString(),
                 QStringLiteral("g103"));
        QVERIFY(selectRecord(w, QStringLiteral("g103")));   // shown again as it is now
        CatalogueState state = inspectCatalogue(folder.scanDir());
        QVERIFY2(state.faults.isEmpty(), qPrintable(state.faults.join(QStringLiteral("; "))));
        QCOMPARE(state.pictures, 4);

        // The core: the row as shown is gone; as it is now, it goes.
        QVERIFY_THROWS_EXCEPTION(RecordSave::ChangedMeanwhile, RecordSave::deleteRecord(TestDb::direct(), shown));
        QCOMPARE(rowCount(), 2);
        RecordSave::deleteRecord(TestDb::direct(), *readStoredRecord(TestDb::direct(), id));
        QCOMPARE(rowCount(), 1);
        QVERIFY_THROWS_EXCEPTION(RecordSave::ChangedMeanwhile, RecordSave::deleteRecord(TestDb::direct(), shown));

        // A can whose brand value was deleted, found by the quick search (a
        // listing that joins the lookup tables, where its brand id reads 0),
        // is still as shown and goes.
        TestDb::direct().exec(QStringLiteral("DELETE FROM znacky WHERE ID=2"));
        w.MenuItem2_2->trigger();
        QTest::keyClicks(w.EditHledat, QStringLiteral("g004"));
        QTRY_VERIFY(!w.TimerHledat->isActive());
        QVERIFY(selectRecord(w, QStringLiteral("g004")));
        QCOMPARE(w.selectedRecord()->znacka, 0);
        dlg().clear();
        dlg().answers = {true};
        w.DeleteBtnMainClick();
        QCOMPARE(dlg().messages, QStringList{kDeleted});
        QCOMPARE(rowCount(), 0);
    }

    // A save refused because another collector changed (or deleted) the can
    // meanwhile; the collector does not load it again and closes the editor.
    // The main window shows the can as it is now (or nothing), without a
    // message about a file it looked for under the old name.
    void editorClosedAfterSaveRefused_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("changed") << false;
        QTest::newRow("deleted") << true;
    }
    void editorClosedAfterSaveRefused()
    {
        QFETCH(bool, deleted);
        CatalogueFolder folder;
        addRecordsWithPictures({{2, "g003"}});
        const qint64 id = TestDb::direct().scalar(QStringLiteral("SELECT id FROM zaznamy")).toLongLong();
        LookupLists lists;
        for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
            lists.load(row, TestDb::direct());
        const QString oldName = recordScanName(*readStoredRecord(TestDb::direct(), id), lists);

        TFormMain w(TestDb::settings());
        w.show();
        w.MenuItem2_1->trigger();
        QVERIFY(selectRecord(w, QStringLiteral("g003")));
        QString newName;
        bool edited = false;
        QTimer editing;
        QObject::connect(&editing, &QTimer::timeout, [&] {
            auto *e = qobject_cast<TFormNovyZaznam *>(QApplication::activeModalWidget());
            if (!e || edited)
                return;
            edited = true;
            // Another collector, meanwhile.
            if (deleted) {
                TestDb::direct().exec(QStringLiteral("DELETE FROM zaznamy WHERE id=?"), {id});
                ScanStore::removeFiles(oldName, false);
            } else {
                TestDb::direct().exec(QStringLiteral("UPDATE zaznamy SET osobniID='g103' WHERE id=?"), {id});
                newName = recordScanName(*readStoredRecord(TestDb::direct(), id), lists);
                QFile::rename(ScanFiles::fullPath(oldName), ScanFiles::fullPath(newName));
                QFile::rename(ScanFiles::thumbPath(oldName), ScanFiles::thumbPath(newName));
            }
            e->EditSarze->setText(QStringLiteral("L5"));
            e->PostBtn->click();   // refused; not loaded again
            e->close();            // the unsaved change is not saved
        });
        editing.start(20);
        dlg().clear();
        w.EditBtnMainClick();
        editing.stop();
        QVERIFY(edited);
        QCOMPARE(dlg().messages, QStringList());
        QCOMPARE(dlg().confirmations.size(), 2);
        QVERIFY(dlg().confirmations[0].contains(QStringLiteral("mezitím změnil nebo smazal někdo jiný")));
        QCOMPARE(rowCount(), deleted ? 0 : 1);
        if (deleted) {
            QVERIFY(!w.Image1->isVisible());
            QVERIFY(w.FILENAME.isEmpty());
        } else {
            QVERIFY(w.Image1->isVisible());
            QCOMPARE(w.FILENAME, newName);
            QCOMPARE(w.selectedRecord()->osobniID, QStringLiteral("g103"));
        }
    }

    // ------------------------------------------------------------ killed saves

    // The program is killed (SIGKILL) at every step of a save and at many
    // moments in between, while it inserts and renames records with a large
    // picture. Afterwards every record has both pictures, each a whole JPEG,
    // and no file under a picture name is partial.
    void killedSaves()
    {
        CatalogueFolder folder;
        QTemporaryDir sources;
        const QString picture = sources.path() + QStringLiteral("/big scan.jpg");
        writeFile(picture, jpegBytes(noisyImage(2400, 1800, 11)));

        auto runChild = [&](int killAtStep, int cycles, int killAfterMs) {
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child-save"), folder.path(), picture,
                                                              QString::number(killAtStep), QString::number(cycles)});
            if (!p.waitForStarted(30000))
                qFatal("child did not start");
            if (killAfterMs >= 0) {
                while (!p.canReadLine() && p.state() == QProcess::Running)
                    p.waitForReadyRead(100);
                QThread::msleep(killAfterMs);
                ::kill(pid_t(p.processId()), SIGKILL);
            }
            if (!p.waitForFinished(120000))
                qFatal("child did not finish");
            return std::make_pair(p.exitStatus(), p.exitCode());
        };

        int kills = 0;
        int savesCompleted = 0;
        CatalogueState last;
        // The faults found, empty when the catalogue is whole.
        auto check = [&](const QString &when) {
            last = inspectCatalogue(folder.scanDir());
            return last.faults.isEmpty() ? QString() : when + QStringLiteral(": ") + last.faults.join(QStringLiteral("; "));
        };

        // Every step of one insert and one update, in turn.
        int step = 1;
        for (;; ++step) {
            const auto [status, code] = runChild(step, 1, -1);
            if (status == QProcess::NormalExit) {
                QCOMPARE(code, 0);   // one whole cycle ran without reaching the step
                savesCompleted += 2;
                break;
            }
            ++kills;
            const QString faults = check(QStringLiteral("killed at step %1").arg(step));
            QVERIFY2(faults.isEmpty(), qPrintable(faults));
            QVERIFY2(step < 200, "the steps do not end");
        }
        const int steps = step - 1;
        QVERIFY(steps >= 15);

        // Timed kills: the child runs cycles until it is killed, at moments
        // spread over a cycle (the first two cycles are timed without a kill).
        QElapsedTimer t;
        t.start();
        QCOMPARE(runChild(0, 2, -1).second, 0);
        savesCompleted += 4;
        const int cycleMs = std::max<int>(20, int(t.elapsed() / 2));
        const int timedKills = 24;
        for (int i = 0; i < timedKills; ++i) {
            const int delay = i * 2 * cycleMs / timedKills;   // evenly over two cycles
            const auto [status, code] = runChild(0, 1000, delay);
            QCOMPARE(status, QProcess::CrashExit);
            ++kills;
            const QString faults = check(QStringLiteral("killed after %1 ms").arg(delay));
            QVERIFY2(faults.isEmpty(), qPrintable(faults));
        }

        // A save after all of it works and leaves a whole catalogue.
        QCOMPARE(runChild(0, 1, -1).second, 0);
        savesCompleted += 2;
        const QString faults = check(QStringLiteral("after the last save"));
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
        qInfo("killed saves: %d kills (%d steps of one insert and update, %d timed over a %d ms cycle); "
              "%d records, %d pictures (%d named by no record), %d unfinished temporary files, "
              "%d saves completed without a kill",
              kills, steps, timedKills, cycleMs, last.rows, last.pictures, last.orphans, last.temporaries, savesCompleted);
    }

    // The program is killed at every step of renaming a brand that three
    // records use (their pictures move to new names). Afterwards every
    // record has both pictures under its name, whether the rename happened
    // or not; a rename repeated after the kill completes.
    void killedRename()
    {
        CatalogueFolder folder;
        auto arrange = [&] {
            TestDb::reset();
            TestDb::addExampleLookups();
            QDir(folder.scanDir()).removeRecursively();
            QDir(folder.path()).mkdir(QStringLiteral("scan"));
            addRecordsWithPictures({{2, "a"}, {2, "b"}, {2, "d"}, {1, "c"}});
        };
        auto runChild = [&](int killAtStep) {
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedChannels);
            p.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child-rename"), folder.path(), QString::number(killAtStep)});
            if (!p.waitForStarted(30000) || !p.waitForFinished(120000))
                qFatal("child did not run");
            return std::make_pair(p.exitStatus(), p.exitCode());
        };
        auto renamed = [] {
            return TestDb::direct().scalar(QStringLiteral("SELECT znacka FROM znacky WHERE ID=2")).toString()
                   == QLatin1String("Zenith");
        };

        int step = 1;
        for (;; ++step) {
            arrange();
            const auto [status, code] = runChild(step);
            CatalogueState s = inspectCatalogue(folder.scanDir());
            QVERIFY2(s.faults.isEmpty(), qPrintable(QStringLiteral("step %1: ").arg(step) + s.faults.join(QStringLiteral("; "))));
            if (status == QProcess::NormalExit) {
                QCOMPARE(code, 0);
                QVERIFY(renamed());
                QCOMPARE(s.orphans, 0);   // the old names' files are gone
                break;
            }
            if (!renamed()) {
                QCOMPARE(runChild(0).second, 0);
                QVERIFY(renamed());
                s = inspectCatalogue(folder.scanDir());
                QVERIFY2(s.faults.isEmpty(),
                         qPrintable(QStringLiteral("repeated after step %1: ").arg(step) + s.faults.join(QStringLiteral("; "))));
            }
            QVERIFY2(step < 100, "the steps do not end");
        }
        QVERIFY(step > 8);   // three names of two files each: made, row renamed, old ones removed
        qInfo("killed renames: %d kills, one at each step", step - 1);
    }

    // The program is killed at every step of deleting a record through the
    // main window (after each of its pictures goes). Afterwards the record is
    // either gone, its pictures perhaps left as files named by nobody, or
    // still there with both pictures: never a row without its pictures.
    void killedDelete()
    {
        CatalogueFolder folder;
        auto arrange = [&] {
            TestDb::reset();
            TestDb::addExampleLookups();
            QDir(folder.scanDir()).removeRecursively();
            QDir(folder.path()).mkdir(QStringLiteral("scan"));
            addRecordsWithPictures({{2, "a"}, {1, "c"}});
        };
        auto runChild = [&](int killAtStep) {
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedChannels);
            p.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child-delete"), folder.path(), QString::number(killAtStep)});
            if (!p.waitForStarted(30000) || !p.waitForFinished(120000))
                qFatal("child did not run");
            return std::make_pair(p.exitStatus(), p.exitCode());
        };
        int step = 1;
        for (;; ++step) {
            arrange();
            const auto [status, code] = runChild(step);
            const CatalogueState s = inspectCatalogue(folder.scanDir());
            QVERIFY2(s.faults.isEmpty(), qPrintable(QStringLiteral("step %1: ").arg(step) + s.faults.join(QStringLiteral("; "))));
            if (status == QProcess::NormalExit) {
                QCOMPARE(code, 0);
                QCOMPARE(rowCount(), 1);
                QCOMPARE(s.pictures, 2);   // only the other record's pair is left
                break;
            }
            QVERIFY2(step < 20, "the steps do not end");
        }
        QVERIFY(step > 2);   // both pictures of the record removed, one at a time
        qInfo("killed deletes: %d kills, one at each step", step - 1);
    }

    // The server refuses to delete the row, or the connection is lost while
    // the delete runs: the database message, and the record keeps its row
    // and both pictures. The pictures go only after the row has gone.
    void deleteFailsAtTheRow_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("refused by the server") << QStringLiteral("SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'nelze smazat'");
        QTest::newRow("connection lost during the delete") << QStringLiteral("KILL CONNECTION CONNECTION_ID()");
    }
    void deleteFailsAtTheRow()
    {
        QFETCH(QString, trigger);
        CatalogueFolder folder;
        addRecordsWithPictures({{2, "a"}, {1, "c"}});
        Database &direct = TestDb::direct();
        direct.exec(QStringLiteral("CREATE TRIGGER vz_delete_fails BEFORE DELETE ON zaznamy FOR EACH ROW ") + trigger);
        auto dropTrigger = qScopeGuard([&direct] { direct.exec(QStringLiteral("DROP TRIGGER IF EXISTS vz_delete_fails")); });
        TFormMain w(TestDb::settings());
        w.show();
        w.MenuItem2_1->trigger();
        const QStringList filesBefore = scanFiles(folder.scanDir());
        QVERIFY(selectRecord(w, QStringLiteral("a")));
        dlg().clear();
        dlg().defaultAnswer = true;
        w.DeleteBtnMainClick();
        QCOMPARE(dlg().messages, QStringList{kDbMessage});
        QCOMPARE(rowCount(), 2);
        QCOMPARE(scanFiles(folder.scanDir()), filesBefore);
        const QString faults = inspectCatalogue(folder.scanDir()).faults.join(QStringLiteral("; "));
        QVERIFY2(faults.isEmpty(), qPrintable(faults));

        // Once the server lets it, the same delete goes through.
        dropTrigger.dismiss();
        direct.exec(QStringLiteral("DROP TRIGGER vz_delete_fails"));
        QVERIFY(selectRecord(w, QStringLiteral("a")));
        dlg().clear();
        w.DeleteBtnMainClick();
        QCOMPARE(dlg().messages, QStringList{kDeleted});
        QCOMPARE(rowCount(), 1);
        QCOMPARE(scanFiles(folder.scanDir()).size(), 2);
    }

    // The program is killed at every step of importing a folder of named
    // scans and at moments spread over an import of larger ones. After each
    // kill every imported record is whole with both pictures; importing the
    // folder again completes the rest and adds no record or lookup value twice.
    void killedImport()
    {
        CatalogueFolder folder;
        QTemporaryDir sources;
        // Zenit/Mango are in the lists; Rockstar and Kiwi are added by the import.
        auto scanName = [](const char *brand, const char *variant, int n) {
            return QStringLiteral("%1_%2-250-PL-i%3-P1_250_PL_P1_folie______0_1_0__0_0_1_R1_3_12__")
                .arg(QLatin1String(brand), QLatin1String(variant))
                .arg(n);
        };
        auto fillSources = [&](int files, int width, int height) {
            QDir(sources.path()).removeRecursively();
            QDir().mkpath(sources.path());
            for (int i = 0; i < files; ++i) {
                const bool known = i % 3 == 0;
                writeFile(sources.path() + QLatin1Char('/') + scanName(known ? "Zenit" : "Rockstar", known ? "Mango" : "Kiwi", i)
                              + QStringLiteral(".jpg"),
                          jpegBytes(noisyImage(width, height, quint32(i + 1))));
            }
        };
        auto emptyCatalogue = [&] {
            TestDb::reset();
            TestDb::addExampleLookups();
            QDir(folder.scanDir()).removeRecursively();
            QDir(folder.path()).mkdir(QStringLiteral("scan"));
        };
        auto runChild = [&](int killAtStep, int killAfterMs) {
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child-import"), folder.path(), sources.path(), QString::number(killAtStep)});
            if (!p.waitForStarted(30000))
                qFatal("child did not start");
            if (killAfterMs >= 0) {
                while (!p.canReadLine() && p.state() == QProcess::Running)
                    p.waitForReadyRead(100);
                QThread::msleep(killAfterMs);
                ::kill(pid_t(p.processId()), SIGKILL);
            }
            if (!p.waitForFinished(120000))
                qFatal("child did not finish");
            return std::make_pair(p.exitStatus(), p.exitCode());
        };
        // Whole records only, and each file and lookup value at most once.
        auto faultsAfter = [&](const QString &when) {
            const CatalogueState s = inspectCatalogue(folder.scanDir());
            QStringList faults = s.faults;
            const auto twice = [](const QString &sql) { return TestDb::direct().scalar(sql).toInt(); };
            if (twice(QStringLiteral("SELECT COUNT(*) - COUNT(DISTINCT osobniID) FROM zaznamy")) != 0)
                faults << QStringLiteral("a file imported twice");
            if (twice(QStringLiteral("SELECT COUNT(*) - COUNT(DISTINCT znacka) FROM znacky")) != 0
                || twice(QStringLiteral("SELECT COUNT(*) - COUNT(DISTINCT varianta) FROM varianty")) != 0)
                faults << QStringLiteral("a lookup value added twice");
            return faults.isEmpty() ? QString() : when + QStringLiteral(": ") + faults.join(QStringLiteral("; "));
        };
        auto importCompletes = [&](int files, const QString &when) {
            const auto [status, code] = runChild(0, -1);
            QCOMPARE(status, QProcess::NormalExit);
            QCOMPARE(code, 0);
            QCOMPARE(rowCount(), files);
            const QString faults = faultsAfter(when);
            QVERIFY2(faults.isEmpty(), qPrintable(faults));
        };

        // Every step of an import of three files, each from an empty catalogue.
        fillSources(3, 300, 200);
        int step = 1;
        for (;; ++step) {
            emptyCatalogue();
            const auto [status, code] = runChild(step, -1);
            const QString when = QStringLiteral("killed at step %1").arg(step);
            const QString faults = faultsAfter(when);
            QVERIFY2(faults.isEmpty(), qPrintable(faults));
            if (status == QProcess::NormalExit) {
                QCOMPARE(code, 0);   // the whole import ran without reaching the step
                QCOMPARE(rowCount(), 3);
                break;
            }
            importCompletes(3, QStringLiteral("imported again after step %1").arg(step));
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(step < 200, "the steps do not end");
        }
        const int steps = step - 1;
        QVERIFY(steps >= 6);   // two pictures and a row for each of three files

        // Timed kills over an import of larger scans, one after another on
        // the same catalogue: each run goes on from what the last one left.
        fillSources(8, 1600, 1200);
        emptyCatalogue();
        QElapsedTimer t;
        t.start();
        importCompletes(8, QStringLiteral("the timed import"));
        const int importMs = std::max<int>(40, int(t.elapsed()));
        emptyCatalogue();
        const int timedKills = 10;
        for (int i = 0; i < timedKills; ++i) {
            const int delay = i * importMs / (timedKills * 3);   // over the first third, as the runs go on
            runChild(0, delay);
            const QString faults = faultsAfter(QStringLiteral("killed after %1 ms").arg(delay));
            QVERIFY2(faults.isEmpty(), qPrintable(faults));
        }
        importCompletes(8, QStringLiteral("imported again after the timed kills"));
        qInfo("killed imports: %d steps of a three-file import, %d timed kills over a %d ms import", steps, timedKills, importMs);
    }

    // A power cut right after a row is committed must not lose the pictures
    // it names: every name made in scan/ (a stored file, a copy, a link)
    // reaches the disk with the folder before the row that names it is
    // stored. The steps of the editor's insert and update, of an import and
    // of a lookup rename, in their order.
    void folderSyncedBeforeRow_data()
    {
        QTest::addColumn<QString>("action");
        for (const char *a : {"insert", "update", "import", "rename"})
            QTest::newRow(a) << QString::fromLatin1(a);
    }
    void folderSyncedBeforeRow()
    {
        QFETCH(QString, action);
        CatalogueFolder folder;
        QTemporaryDir sources;
        const QString picture = sources.path() + QStringLiteral("/scan.jpg");
        writeFile(picture, jpegBytes(noisyImage(60, 40, 3)));
        Database::main().open(TestDb::settings());
        if (action != QLatin1String("insert") && action != QLatin1String("import")) {
            auto e = newZenit(dlg(), picture);
            e->PostBtn->click();
            QCOMPARE(dlg().messages, QStringList{kInserted});
            dlg().clear();
        }

        g_stepsRecorded.clear();
        ScanStore::saveStepHookForTests = recordStep;
        if (action == QLatin1String("insert")) {
            auto e = newZenit(dlg(), picture);
            e->PostBtn->click();
            QCOMPARE(dlg().messages, QStringList{kInserted});
        } else if (action == QLatin1String("update")) {
            auto u = openForUpdate(Database::main(),
                                   Database::main().scalar(QStringLiteral("SELECT MAX(id) FROM zaznamy")).toLongLong());
            u->EditSarze->setText(QStringLiteral("L2"));
            u->PostBtn->click();
            QCOMPARE(dlg().messages, QStringList{kUpdated});
        } else if (action == QLatin1String("import")) {
            QDir(sources.path()).mkdir(QStringLiteral("in"));
            for (const char *id : {"i1", "i2"})
                QFile::copy(picture,
                            sources.path()
                                + QStringLiteral("/in/Zenit_Mango-250-PL-%1-P1_250_PL_P1_folie______0_1_0__0_0_1_R1_3_12__.jpg")
                                      .arg(QLatin1String(id)));
            const ScanImport::Summary s = ScanImport::importFiles(
                Database::main(), ScanImport::scanFolder(Database::main(), sources.path() + QStringLiteral("/in")), {}, {});
            QCOMPARE(s.count(ScanImport::Outcome::Imported), 2);
        } else {
            TFormNovyZaznam e;
            e.MenuItem1_2->trigger();   // edit mode, after its warning
            dlg().clear();
            choose(e.DBLookupComboBox1, QStringLiteral("Zenit"));
            e.editButton(RowZnacky)->click();
            e.entryBox(RowZnacky)->setText(QStringLiteral("Zenith"));
            e.okButton(RowZnacky)->click();
            QVERIFY2(dlg().messages.isEmpty(), qPrintable(dlg().messages.join(QLatin1Char('|'))));
        }
        ScanStore::saveStepHookForTests = nullptr;

        // No row while a name made in scan/ is not yet synced with its folder.
        const QStringList made = {QStringLiteral("file stored"), QStringLiteral("copy stored"), QStringLiteral("link stored")};
        const QStringList rows = {QStringLiteral("row stored"), QStringLiteral("lookup row renamed")};
        const QString steps = g_stepsRecorded.join(QStringLiteral(", "));
        int names = 0, stored = 0;
        bool unsynced = false;
        for (const QString &step : std::as_const(g_stepsRecorded)) {
            if (made.contains(step)) {
                ++names;
                unsynced = true;
            } else if (step == QLatin1String("folder synced")) {
                unsynced = false;
            } else if (rows.contains(step)) {
                ++stored;
                QVERIFY2(!unsynced, qPrintable(steps));
            }
        }
        QVERIFY2(names >= 2 && stored >= 1, qPrintable(steps));
    }

    // ------------------------------------------------------------ scan folder

    // The scan folder read-only, full or not a folder: the save reports the
    // file message, writes nothing and stores no row; the update keeps the
    // record and its pictures as they were.
    void scanFolderFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("update");
        for (const char *f : {"read-only", "full"}) {
            QTest::addRow("%s, insert", f) << QString::fromLatin1(f) << false;
            QTest::addRow("%s, update", f) << QString::fromLatin1(f) << true;
        }
        // (An update with "scan" not a folder finds no old pictures to move:
        // the rules pass missing files over, and the row is saved.)
        QTest::newRow("a file, insert") << QStringLiteral("a file") << false;
    }
    void scanFolderFaults()
    {
        QFETCH(QString, fault);
        QFETCH(bool, update);
        if (fault != QLatin1String("a file") && !g_canMount)
            VZ_SKIP_UNLESS_CI("no mount namespace of our own here (unshare/mount refused)");
        CatalogueFolder folder;
        Database::main().open(TestDb::settings());
        const QString picture = folder.path() + QStringLiteral("/can.jpg");
        writeFile(picture, jpegBytes(noisyImage(600, 400, 5)));   // larger than the small file system

        std::unique_ptr<SmallFileSystem> fs;
        if (fault != QLatin1String("a file")) {
            fs = std::make_unique<SmallFileSystem>(folder.scanDir(), 64 * 1024);
            QVERIFY(fs->mounted);
        }
        qint64 id = 0;
        QString sarze;
        if (update) {
            // A stored record whose pictures are small enough to fit.
            auto e = newZenit(dlg(), writeTestJpeg(folder.path() + QStringLiteral("/small.jpg"), 40, 30));
            e->PostBtn->click();
            QCOMPARE(dlg().messages, QStringList{kInserted});
            id = TestDb::direct().scalar(QStringLiteral("SELECT MAX(id) FROM zaznamy")).toLongLong();
        }
        if (fault == QLatin1String("read-only"))
            QVERIFY(fs->makeReadOnly());
        else if (fault == QLatin1String("full"))
            fillUp(folder.scanDir());
        else if (fault == QLatin1String("a file")) {
            // The folder replaced by a file of the same name.
            QVERIFY(QDir(folder.path()).rename(QStringLiteral("scan"), QStringLiteral("scan.away")));
            writeFile(folder.scanDir(), "not a folder");
        }
        const QStringList filesBefore = fault == QLatin1String("a file") ? QStringList() : scanFiles(folder.scanDir());
        const int rowsBefore = rowCount();

        dlg().clear();
        std::unique_ptr<TFormNovyZaznam> e;
        if (update) {
            e = openForUpdate(Database::main(), id);
            e->EditSarze->setText(QStringLiteral("L2"));
        } else {
            e = newZenit(dlg(), picture);
        }
        const QString nameBefore = e->ULOZENEFILENAME;
        e->PostBtn->click();
        QCOMPARE(dlg().messages, QStringList{kFileMessage});
        QCOMPARE(rowCount(), rowsBefore);
        if (update)
            QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT sarze FROM zaznamy WHERE id=?"), {id}).toString(), QString());
        QCOMPARE(e->ULOZENEFILENAME, nameBefore);
        if (fault != QLatin1String("a file"))
            QCOMPARE(scanFiles(folder.scanDir()), filesBefore);   // no temporary file either
        else
            QVERIFY(QFileInfo(folder.scanDir()).isFile());
    }

    // ------------------------------------------------------------ files on a full disk

    // Every file the program writes besides the pictures, onto a full file
    // system: the collector is told that the file was not saved, and a file
    // of that name saved before keeps its contents (no empty or shortened
    // file takes its place, no temporary file stays beside it).
    void writesOnFullDisk_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("room");   // bytes left free
        QTest::newRow("list as CSV") << "list"
                                     << "sbirka.csv" << 0;
        QTest::newRow("import summary") << "summary"
                                        << "souhrn.txt" << 0;
        QTest::newRow("chart as PNG") << "chart"
                                      << "graf.png" << 0;
        QTest::newRow("chart as SVG") << "chart"
                                      << "graf.svg" << 0;
        QTest::newRow("exchange sheet as PDF") << "sheet"
                                               << "vymena.pdf" << 0;
        QTest::newRow("exchange sheet as HTML") << "sheet"
                                                << "vymena.html" << 0;
        QTest::newRow("collector's name in the settings") << "settings"
                                                          << "nastaveni.ini" << 0;
        // One page: the lock file of the settings is made, their file is not.
        QTest::newRow("collector's name, room for the lock only") << "settings"
                                                                  << "nastaveni.ini" << 4096;
    }
    void writesOnFullDisk()
    {
        QFETCH(QString, writer);
        QFETCH(QString, file);
        QFETCH(int, room);
        if (!g_canMount)
            QSKIP("no mount namespace of our own here (unshare/mount refused)");
        CatalogueFolder folder;
        // Two pieces of one can: the exchange sheet has a row.
        TestDb::addRecord(TestDb::sampleRecord(2, QStringLiteral("k")));
        TestDb::addRecord(TestDb::sampleRecord(2, QStringLiteral("k")));
        const QString dir = folder.path() + QStringLiteral("/vystup");
        QVERIFY(QDir().mkpath(dir));
        SmallFileSystem fs(dir, 64 * 1024);
        QVERIFY(fs.mounted);
        const QString path = dir + QLatin1Char('/') + file;
        const QByteArray earlier = writer == QLatin1String("settings") ? QByteArrayLiteral("[General]\ncollector=Jan\n")
                                                                       : QByteArrayLiteral("an earlier file of this name\n");
        writeFile(path, earlier);
        fillUp(dir);
        if (room > 0) {
            QFile filler(dir + QStringLiteral("/filler"));
            QVERIFY(filler.resize(filler.size() - room));
        }

        ConnectionSettings settings = TestDb::settings();
        if (writer == QLatin1String("settings"))
            settings.settingsFile = path;
        dlg().clear();
        if (writer == QLatin1String("list")) {
            TFormMain w(settings);
            w.show();
            w.MenuItem2_1->trigger();
            dlg().files << path;
            w.MenuItemExportovat->trigger();
        } else if (writer == QLatin1String("summary")) {
            Database::main().open(settings);
            TFormImport f(Database::main(), ScanImport::Folder{});
            dlg().files << path;
            f.UlozitSouhrnBtnClick();
        } else if (writer == QLatin1String("chart")) {
            Database::main().open(settings);
            TFormGrafy g(Database::main());
            dlg().files << path;
            g.UlozitBtnClick();
        } else {
            TFormMain w(settings);
            dlg().texts << QStringLiteral("Jana");
            if (writer == QLatin1String("sheet"))
                dlg().files << path;   // for the settings only the name is stored
            w.MenuItemVymenitelne->trigger();
        }
        QCOMPARE(dlg().messages.size(), 1);
        QVERIFY2(dlg().messages[0].contains(path) && !dlg().messages[0].contains(QStringLiteral("je uložen")),
                 qPrintable(dlg().messages[0]));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), earlier);
        QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        QCOMPARE(left, (QStringList{QStringLiteral("filler"), file}));
    }

    // ------------------------------------------------------------ broken pictures

    // Broken picture files chosen with "Načti scan..." or "Načti ze
    // souboru...": the message, no picture taken, the earlier one kept.
    void brokenPictureInEditor_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("fromFile");
        for (const char *k : {"zero bytes", "not a picture", "truncated", "corrupt header", "enormous header"}) {
            QTest::addRow("%s, Načti scan", k) << QString::fromLatin1(k) << false;
            QTest::addRow("%s, Načti ze souboru", k) << QString::fromLatin1(k) << true;
        }
    }
    void brokenPictureInEditor()
    {
        QFETCH(QString, kind);
        QFETCH(bool, fromFile);
        CatalogueFolder folder;
        Database::main().open(TestDb::settings());
        const QString good = writeTestJpeg(folder.path() + QStringLiteral("/Zenit_Mango-250-PL-b-P1.jpg"), 90, 60, Qt::green);
        const QString bad = folder.path() + QStringLiteral("/Monster_Ultra-500-CZ-a01-Ball.jpg");
        writeFile(bad, brokenPicture(kind));

        TFormNovyZaznam e;
        QPushButton *button = fromFile ? e.OpenFromFileBtn : e.OpenFileBtn;
        dlg().pictures << good;
        button->click();
        QVERIFY(e.NACTENYOBRAZEK);
        const TZaznam before = e.LZAZNAM;
        const qint64 cacheKey = e.Image1->pixmap().cacheKey();
        dlg().clear();

        dlg().pictures << bad;
        button->click();
        QCOMPARE(dlg().messages, QStringList{kNoFile});
        QCOMPARE(e.CELEFILENAME, good);
        QCOMPARE(e.Image1->pixmap().cacheKey(), cacheKey);
        QVERIFY(e.LZAZNAM == before);   // the broken file's name fills in nothing
        QVERIFY(e.DBLookupComboBox1->currentText() != QLatin1String("Monster"));
    }

    // Broken pictures under a stored record's name in the main window: the
    // preview of a clicked row, the full-size view and the editor opened for
    // the record report the scan message; no window opens on a broken picture.
    void brokenPictureInMainWindow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("file");
        for (const char *k : {"zero bytes", "not a picture", "truncated", "corrupt header", "enormous header"})
            for (const char *f : {"thumbnail", "full picture"})
                QTest::addRow("%s %s", k, f) << QString::fromLatin1(k) << QString::fromLatin1(f);
    }
    void brokenPictureInMainWindow()
    {
        QFETCH(QString, kind);
        QFETCH(QString, file);
        const QString scanMessage = QStringLiteral("Nepodařilo se načíst scan!");
        CatalogueFolder folder;
        const TZaznam z = TestDb::sampleRecord(2, QStringLiteral("b"));
        TestDb::addRecord(z);
        LookupLists lists;
        for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
            lists.load(row, TestDb::direct());
        const QString name = recordScanName(z, lists);
        writeTestJpeg(ScanFiles::fullPath(name), 300, 200, Qt::blue);
        writeTestJpeg(ScanFiles::thumbPath(name), 300, 200, Qt::blue, 1);
        const bool thumbnail = file == QLatin1String("thumbnail");
        writeFile(thumbnail ? ScanFiles::thumbPath(name) : ScanFiles::fullPath(name), brokenPicture(kind));

        TFormMain w(TestDb::settings());
        w.show();
        w.MenuItem2_1->trigger();
        // Any window that opens is closed again, and counted.
        int opened = 0;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget *m = QApplication::activeModalWidget()) {
                ++opened;
                m->close();
            }
        });
        closer.start(50);

        dlg().clear();
        w.setRecordNumber(1);
        w.DBGridMainCellClick();
        if (thumbnail) {
            QCOMPARE(dlg().messages, QStringList{scanMessage});
            QVERIFY(!w.EditBtnMain->isEnabled());
            dlg().clear();
            w.EditBtnMainClick();   // the editor needs the thumbnail too
            QCOMPARE(dlg().messages, QStringList{QStringLiteral("Nepodařilo se načíst soubor!")});
        } else {
            QVERIFY(dlg().messages.isEmpty());
            QVERIFY(w.Image1->isVisible());
            w.Image1Click();
            QCOMPARE(dlg().messages, QStringList{scanMessage});
            QCOMPARE(w.FORMCELYOBRAZ, nullptr);
        }
        QCOMPARE(opened, 0);
        QCOMPARE(rowCount(), 1);
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--child-save")
        return childSave(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--child-rename")
        return childRename(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--child-import")
        return childImport(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--child-delete")
        return childDelete(argc, argv);
    // A mount namespace of this process's own, so that the scan-folder
    // tests can mount small file systems that nobody else sees and that
    // vanish with the process.
    g_canMount = enterOwnMountNamespace();
    // The killed saves start some fifty child programs: under the
    // sanitizers that takes longer than Qt Test's five minutes per function.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "590000");
    QApplication app(argc, argv);
    TestReliability t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_reliability.moc"
