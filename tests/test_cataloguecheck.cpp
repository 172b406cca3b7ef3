// The catalogue check on a catalogue damaged once in each way (made here
// with SQL and files): what the report lists, what the repairs change, a
// repair killed at any step, the check window and the command line.
#include "browser/formmain.h"
#include "check/cataloguecheck.h"
#include "records/clock.h"
#include "connection/errors.h"
#include "pictures/scanowners.h"
#include "pictures/scanstore.h"
#include "editor/formnovyzaznam.h"
#include "maintenance/formkontrola.h"
#include "tests/uifixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeWidget>

#include <csignal>
#include <sys/stat.h>

using namespace CatalogueCheck;

namespace {

QString kindName(Kind k)
{
    switch (k) {
    case Kind::MissingPicture: return QStringLiteral("missing picture");
    case Kind::MissingThumbnail: return QStringLiteral("missing thumbnail");
    case Kind::UnreadablePicture: return QStringLiteral("unreadable");
    case Kind::NotAFile: return QStringLiteral("not a file");
    case Kind::ThumbnailSize: return QStringLiteral("thumbnail size");
    case Kind::OrphanFile: return QStringLiteral("orphan");
    case Kind::TemporaryFile: return QStringLiteral("temporary");
    case Kind::SharedScanName: return QStringLiteral("shared name");
    case Kind::MissingLookupRow: return QStringLiteral("missing lookup row");
    case Kind::UnusedLookupValue: return QStringLiteral("unused value");
    case Kind::DuplicateLookupText: return QStringLiteral("duplicate text");
    }
    return QString();
}

QByteArray jpegBytes(int w, int h, QColor colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    for (int y = 0; y < h; y += 3)   // some detail, so that the file has a body to cut
        for (int x = 0; x < w; x += 5)
            img.setPixel(x, y, qRgb((x * 7) & 255, (y * 13) & 255, (x * y) & 255));
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG", 90);
    return out;
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The damaged catalogue. Every record is a Zenit (lookup id 2) but the first
// (all ids 1, a Monster), told apart by its personal id:
//   a  whole: both pictures                      (nothing to report)
//   b  full picture missing                      missing picture
//   c  thumbnail missing, full picture whole     missing thumbnail (repairable)
//   j  thumbnail missing, full picture truncated missing thumbnail (not repairable) + unreadable
//   e  thumbnail of zero bytes                   unreadable
//   f  thumbnail 20 x 15 beside a 40 x 30 scan   thumbnail size
//   g  two records, the second with a code: different data, one name   shared name
//   h  two pieces of one can (other dates of entry) sharing their pictures (nothing to report)
//   i  variant id 9, which has no row            missing lookup row
// Lookups: variant 3 "Ultra" again, used by nobody: unused value + duplicate text.
// Files: an orphan picture, a temporary file of a save, a note (not a picture:
// nothing to report), and scan/nepouzite already holding a file of the
// orphan's name.
struct Damaged {
    QMap<qint64, QString> tagOfId;
    QMap<QString, QString> nameOfTag;
    QString orphan = QStringLiteral("Stary scan_z roku 2010.jpg");
    QString temporary;
    QStringList expected;   // "<kind> <what>", sorted

    QString tag(qint64 id) const { return tagOfId.value(id); }
};

Damaged makeDamaged(const QString &scanDir)
{
    Damaged d;
    TestDb::addExampleLookups();
    TestDb::addLookup(QStringLiteral("varianty"), 3, QStringLiteral("Ultra"));
    LookupLists lists;
    for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
        lists.load(row, TestDb::direct());

    const QByteArray full = jpegBytes(40, 30, Qt::red);
    const QByteArray thumb = jpegBytes(40, 30, Qt::darkRed);
    auto add = [&](const QString &tag, TZaznam z, bool withFull = true, bool withThumb = true) {
        z.osobniID = tag.left(1);
        const qint64 id = TestDb::addRecord(z);
        z.id = int32_t(id);
        d.tagOfId[id] = tag;
        const QString name = recordScanName(z, lists);
        d.nameOfTag[tag] = name;
        if (withFull)
            writeFile(scanDir + QLatin1Char('/') + name + QStringLiteral(".jpg"), full);
        if (withThumb)
            writeFile(scanDir + QStringLiteral("/mini_") + name + QStringLiteral(".jpg"), thumb);
        return name;
    };
    const TZaznam zenit = TestDb::sampleRecord(2);
    add(QStringLiteral("a"), TestDb::sampleRecord(1));
    add(QStringLiteral("b"), zenit, false, true);
    add(QStringLiteral("c"), zenit, true, false);
    const QString j = add(QStringLiteral("j"), zenit, false, false);
    writeFile(scanDir + QLatin1Char('/') + j + QStringLiteral(".jpg"), full.first(full.size() / 2));
    const QString e = add(QStringLiteral("e"), zenit, true, false);
    writeFile(scanDir + QStringLiteral("/mini_") + e + QStringLiteral(".jpg"), QByteArray());
    const QString f = add(QStringLiteral("f"), zenit, true, false);
    writeFile(scanDir + QStringLiteral("/mini_") + f + QStringLiteral(".jpg"), jpegBytes(20, 15, Qt::darkRed));
    add(QStringLiteral("g1"), zenit);
    TZaznam g2 = zenit;
    g2.labelKod = 1;   // a code under a brand whose names carry none
    add(QStringLiteral("g2"), g2, false, false);
    TZaznam h = zenit;
    add(QStringLiteral("h1"), h);
    h.datvzn = h.datvzn.addDays(30);
    add(QStringLiteral("h2"), h, false, false);
    TZaznam i = zenit;
    i.varianta = 9;
    add(QStringLiteral("i"), i);

    writeFile(scanDir + QLatin1Char('/') + d.orphan, jpegBytes(30, 20, Qt::blue));
    d.temporary = d.nameOfTag[QStringLiteral("a")] + QStringLiteral(".jpg.Xq3bT9");
    writeFile(scanDir + QLatin1Char('/') + d.temporary, full.first(100));
    writeFile(scanDir + QStringLiteral("/poznamky.txt"), "sken 12 vrátit Petrovi");
    QDir(scanDir).mkpath(QStringLiteral("nepouzite"));
    writeFile(scanDir + QStringLiteral("/nepouzite/") + d.orphan, "an older file of the same name");

    d.expected = QStringList{
        QStringLiteral("missing picture b"),
        QStringLiteral("missing thumbnail c (repairable)"),
        QStringLiteral("missing thumbnail j"),
        QStringLiteral("unreadable j ") + j + QStringLiteral(".jpg"),
        QStringLiteral("unreadable e mini_") + e + QStringLiteral(".jpg"),
        QStringLiteral("thumbnail size f"),
        QStringLiteral("orphan ") + d.orphan + QStringLiteral(" (repairable)"),
        QStringLiteral("temporary ") + d.temporary + QStringLiteral(" (repairable)"),
        QStringLiteral("shared name g1,g2"),
        QStringLiteral("missing lookup row i 3:9"),
        QStringLiteral("unused value 3:3 (repairable)"),
        QStringLiteral("duplicate text 3:1,3 (repairable)"),
    };
    d.expected.sort();
    return d;
}

// The report as "<kind> <what>" lines, sorted.
QStringList summary(const Report &r, const Damaged &d)
{
    QStringList out;
    for (const Finding &f : r.findings) {
        QString line = kindName(f.kind);
        QStringList tags;
        for (qint64 id : f.recordIds)
            tags << d.tag(id);
        if (!tags.isEmpty())
            line += QLatin1Char(' ') + tags.join(QLatin1Char(','));
        if (f.kind == Kind::UnreadablePicture || f.kind == Kind::OrphanFile || f.kind == Kind::TemporaryFile)
            line += QLatin1Char(' ') + f.file;
        if (f.lookupRow) {
            QStringList ids;
            for (int16_t id : f.lookupIds)
                ids << QString::number(id);
            line += QStringLiteral(" %1:%2").arg(f.lookupRow).arg(ids.join(QLatin1Char(',')));
        }
        if (f.repairable)
            line += QStringLiteral(" (repairable)");
        out << line;
    }
    out.sort();
    return out;
}

// Contents of every file below `dir` (name relative to it -> SHA-1).
QMap<QString, QByteArray> filesBelow(const QString &dir)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out[QDir(dir).relativeFilePath(path)] = QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha1);
    }
    return out;
}

QString programPath()
{
    const QString p = qEnvironmentVariable("VZ_PROGRAM");
    if (p.isEmpty())
        qFatal("VZ_PROGRAM is not set: run the tests through scripts/test");
    return p;
}

// The program's own options for the test database and `catalogue`.
QStringList connectionArgs(const QString &catalogue)
{
    return TestDb::programArgs(catalogue);
}

// Runs `f` on the modal window of type T as soon as one is shown.
template <typename T>
void whenModal(std::function<void(T *)> f)
{
    auto *timer = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto *w = qobject_cast<T *>(QApplication::activeModalWidget());
        if (w || started->elapsed() > 10000) {
            timer->stop();
            timer->deleteLater();
            if (w)
                f(w);
        }
    });
    timer->start();
}

int g_killAtStep = 0;
int g_steps = 0;
void killAtChosenStep(const char *)
{
    if (++g_steps == g_killAtStep)
        ::raise(SIGKILL);
}

// The child: checks the catalogue in <folder> and makes the safe repairs,
// killed at step <k> of them (0: never).
int childRepair(int argc, char **argv)
{
    if (argc < 4)
        return 64;
    QCoreApplication app(argc, argv);
    if (!QDir::setCurrent(QString::fromLocal8Bit(argv[2])))
        return 65;
    Database db;
    db.open(TestDb::settings());
    const Report report = run(db);
    g_killAtStep = std::atoi(argv[3]);
    ScanStore::saveStepHookForTests = killAtChosenStep;
    remakeThumbnails(thumbnailsToMake(report));
    moveUnusedFiles(db, filesToMove(report));
    return 0;
}

}   // namespace

class TestCatalogueCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestDb::prepare();
        Clock::setSource([] { return QDateTime(QDate(2024, 6, 15), QTime(10, 30)); });
    }
    void init() { TestDb::reset(); }

    // The report lists exactly the damage, in the quick check (headers and
    // the end of each JPEG) as in the thorough one (every picture decoded);
    // the check itself changes no file.
    void findsEachDamageOnce_data()
    {
        QTest::addColumn<bool>("thorough");
        QTest::newRow("quick") << false;
        QTest::newRow("thorough") << true;
    }
    void findsEachDamageOnce()
    {
        QFETCH(bool, thorough);
        CatalogueFolder folder;
        const Damaged d = makeDamaged(folder.scanDir());
        const auto before = filesBelow(folder.scanDir());
        Options o;
        o.thorough = thorough;
        QStringList phases;
        const Report r = run(TestDb::direct(), o, [&](const Progress &p) {
            if (!phases.contains(p.phase))
                phases << p.phase;
            return true;
        });
        QVERIFY(!r.cancelled);
        QCOMPARE(summary(r, d), d.expected);
        QCOMPARE(r.records, 11);
        QCOMPARE(r.files, before.size() - 1);   // the file in nepouzite is not in scan itself
        QCOMPARE(filesBelow(folder.scanDir()), before);
        QVERIFY(phases.size() >= 3);
        // Grouped in the report's order, each row naming the record.
        for (int i = 1; i < r.findings.size(); ++i)
            QVERIFY(kinds().indexOf(r.findings[i - 1].kind) <= kinds().indexOf(r.findings[i].kind));
        QVERIFY(r.findings.first().text.contains(QStringLiteral("Zenit Mango 250 ml, osobní ID „b“")));
        const QStringList lines = reportLines(r);
        QVERIFY(lines.contains(QStringLiteral("Záznamy bez náhledu (2)")));
        QCOMPARE(lines.last(), QStringLiteral("Nalezeno: 12 problémů."));
    }

    // The repairs change exactly what they say: the thumbnail of c (whole,
    // the scan's pixel size, never one from the truncated picture of j), the
    // orphan and the temporary moved with their names into scan/nepouzite
    // (the orphan beside the older file of its name), the unused value. The
    // second check finds the rest and nothing the repairs covered.
    void repairsFixWhatTheySay()
    {
        CatalogueFolder folder;
        const Damaged d = makeDamaged(folder.scanDir());
        const auto before = filesBelow(folder.scanDir());
        const Report r = run(TestDb::direct());

        const RepairResult thumbs = remakeThumbnails(thumbnailsToMake(r));
        QCOMPARE(thumbs.done.size(), 1);
        QVERIFY(thumbs.failed.isEmpty());
        const QString cThumb = ScanFiles::thumbPath(d.nameOfTag[QStringLiteral("c")]);
        QImageReader thumb(cThumb);
        QCOMPARE(thumb.format(), QByteArray("jpeg"));
        QCOMPARE(thumb.size(), QSize(40, 30));
        ScanStore::loadPicture(cThumb);   // whole
        QVERIFY(!QFileInfo::exists(ScanFiles::thumbPath(d.nameOfTag[QStringLiteral("j")])));

        const RepairResult moved = moveUnusedFiles(TestDb::direct(), filesToMove(r));
        QCOMPARE(moved.done.size(), 2);
        const RepairResult values = deleteUnusedLookupValues(TestDb::direct(), unusedLookupValues(r));
        QCOMPARE(values.done.size(), 1);
        QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT COUNT(*) FROM varianty WHERE ID=3")).toInt(), 0);

        // Every file is still there, under its name, apart from the new thumbnail.
        auto after = filesBelow(folder.scanDir());
        QVERIFY(after.remove(QStringLiteral("mini_") + d.nameOfTag[QStringLiteral("c")] + QStringLiteral(".jpg")));
        auto expected = before;
        expected[QStringLiteral("nepouzite/") + d.temporary] = expected.take(d.temporary);
        const QString orphanMoved = QStringLiteral("nepouzite/Stary scan_z roku 2010 (2).jpg");
        expected[orphanMoved] = expected.take(d.orphan);
        QCOMPARE(after, expected);

        QStringList remaining = d.expected;
        for (const QString &gone :
             {QStringLiteral("missing thumbnail c (repairable)"),
              QStringLiteral("orphan ") + d.orphan + QStringLiteral(" (repairable)"),
              QStringLiteral("temporary ") + d.temporary + QStringLiteral(" (repairable)"),
              QStringLiteral("unused value 3:3 (repairable)"), QStringLiteral("duplicate text 3:1,3 (repairable)")})
            QVERIFY(remaining.removeOne(gone));
        const Report second = run(TestDb::direct());
        QCOMPARE(summary(second, d), remaining);
        QVERIFY(thumbnailsToMake(second).isEmpty() && filesToMove(second).isEmpty() && unusedLookupValues(second).isEmpty());

        // A value a record has started to use since the check stays.
        TestDb::addLookup(QStringLiteral("jazyky"), 7, QStringLiteral("DE"));
        const Report third = run(TestDb::direct());
        QCOMPARE(unusedLookupValues(third).size(), 1);
        TestDb::direct().exec(QStringLiteral("UPDATE zaznamy SET jazyk=7 WHERE osobniID='a'"));
        QCOMPARE(deleteUnusedLookupValues(TestDb::direct(), unusedLookupValues(third)).failed.size(), 1);
        QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT COUNT(*) FROM jazyky WHERE ID=7")).toInt(), 1);
    }

    // Entries of "scan" that are no regular files: a named pipe under a
    // record's picture name, a link to a pipe under its thumbnail's name, an
    // unused pipe named like a picture. The check, quick and thorough,
    // finishes without opening them (a watchdog fails a hang), reports each
    // once as what it is, and offers none for a repair.
    void entriesThatAreNotFiles_data()
    {
        QTest::addColumn<bool>("thorough");
        QTest::newRow("quick") << false;
        QTest::newRow("thorough") << true;
    }
    void entriesThatAreNotFiles()
    {
        QFETCH(bool, thorough);
        CatalogueFolder folder;
        TestDb::addExampleLookups();
        LookupLists lists;
        for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
            lists.load(row, TestDb::direct());
        TZaznam z = TestDb::sampleRecord(2, QStringLiteral("p"));
        z.id = int32_t(TestDb::addRecord(z));
        const QString name = recordScanName(z, lists);
        const QString full = folder.scanDir() + QLatin1Char('/') + name + QStringLiteral(".jpg");
        const QString pipe = folder.path() + QStringLiteral("/pipe");
        const QString stray = folder.scanDir() + QStringLiteral("/stray.jpg");
        for (const QString &p : {full, pipe, stray})
            QCOMPARE(::mkfifo(QFile::encodeName(p).constData(), 0600), 0);
        QVERIFY(QFile::link(pipe, folder.scanDir() + QStringLiteral("/mini_") + name + QStringLiteral(".jpg")));

        Options o;
        o.thorough = thorough;
        PipeWatchdog watchdog({full, pipe, stray});
        const Report r = run(TestDb::direct(), o);
        QVERIFY2(!watchdog.finish(), "the check opened a named pipe");
        QCOMPARE(r.count(Kind::NotAFile), 3);
        QCOMPARE(r.count(Kind::MissingPicture) + r.count(Kind::MissingThumbnail) + r.count(Kind::UnreadablePicture)
                     + r.count(Kind::OrphanFile),
                 0);
        int ofRecord = 0;
        for (const Finding &f : r.findings)
            if (f.kind == Kind::NotAFile) {
                QVERIFY2(f.text.contains(QStringLiteral("pojmenovaná roura")), qPrintable(f.text));
                QVERIFY(!f.repairable);
                ofRecord += f.recordIds == QList<qint64>{z.id};
            }
        QCOMPARE(ofRecord, 2);
        QVERIFY(filesToMove(r).isEmpty() && thumbnailsToMake(r).isEmpty());
        QVERIFY(reportLines(r).contains(kindTitle(Kind::NotAFile) + QStringLiteral(" (3)")));
    }

    // A can saved between the check and the move gets the name of files the
    // check found unused: its picture, its thumbnail, and the picture of a
    // brand "mini" (a name that also reads as a thumbnail's) stay in "scan"
    // and are counted; the files nobody has move.
    void moveLeavesFilesOfCansSavedSinceTheCheck()
    {
        CatalogueFolder folder;
        TestDb::addExampleLookups();
        TestDb::addLookup(QStringLiteral("znacky"), 3, QStringLiteral("mini"));
        LookupLists lists;
        for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
            lists.load(row, TestDb::direct());
        TZaznam zenit = TestDb::sampleRecord(2, QStringLiteral("s"));
        TZaznam mini = TestDb::sampleRecord(2, QStringLiteral("m"));
        mini.znacka = 3;
        const QString zenitName = recordScanName(zenit, lists);
        const QString miniName = recordScanName(mini, lists);
        QVERIFY(miniName.startsWith(QStringLiteral("mini_")));
        const QStringList owned = {
            zenitName + QStringLiteral(".jpg"), QStringLiteral("mini_") + zenitName + QStringLiteral(".jpg"),
            miniName + QStringLiteral(".jpg"), QStringLiteral("mini_") + miniName + QStringLiteral(".jpg")};
        const QStringList unowned = {QStringLiteral("stray.jpg"), zenitName + QStringLiteral(".jpg.Ab12Cd")};
        for (const QString &f : owned + unowned)
            writeFile(folder.scanDir() + QLatin1Char('/') + f, jpegBytes(40, 30, Qt::red));

        const Report report = run(TestDb::direct());
        QCOMPARE(filesToMove(report).size(), owned.size() + unowned.size());
        TestDb::addRecord(zenit);
        TestDb::addRecord(mini);

        const RepairResult r = moveUnusedFiles(TestDb::direct(), filesToMove(report));
        QCOMPARE(r.inUse, owned.size());
        QCOMPARE(r.done.size(), unowned.size());
        QCOMPARE(r.failed.size(), owned.size());
        for (const QString &f : owned)
            QVERIFY2(QFileInfo::exists(folder.scanDir() + QLatin1Char('/') + f), qPrintable(f));
        for (const QString &f : unowned)
            QVERIFY2(QFileInfo::exists(folder.scanDir() + QStringLiteral("/nepouzite/") + f), qPrintable(f));
        const Report after = run(TestDb::direct());
        QCOMPARE(after.count(Kind::MissingPicture) + after.count(Kind::MissingThumbnail) + after.count(Kind::OrphanFile), 0);
    }

    // A "scan/nepouzite" or "scan" that is a symbolic link (out of the
    // catalogue, or to nothing) or not a folder: the move is refused with a
    // message that names it, the file stays in scan and nothing is written
    // outside the catalogue.
    void moveStaysInsideTheCatalogue_data()
    {
        QTest::addColumn<QString>("arrangement");
        QTest::addColumn<QString>("said");
        QTest::newRow("nepouzite links out") << QStringLiteral("link") << QStringLiteral("scan/nepouzite je symbolický odkaz");
        QTest::newRow("nepouzite links to nothing")
            << QStringLiteral("dangling") << QStringLiteral("scan/nepouzite je symbolický odkaz");
        QTest::newRow("nepouzite is a file") << QStringLiteral("file") << QStringLiteral("scan/nepouzite není složka");
        QTest::newRow("scan links out") << QStringLiteral("scan link") << QStringLiteral("scan je symbolický odkaz");
    }
    void moveStaysInsideTheCatalogue()
    {
        QFETCH(QString, arrangement);
        QFETCH(QString, said);
        QTemporaryDir outside;
        CatalogueFolder folder;
        QString scanDir = folder.scanDir();
        const QString unused = scanDir + QStringLiteral("/nepouzite");
        if (arrangement == QLatin1String("link"))
            QVERIFY(QFile::link(outside.path(), unused));
        if (arrangement == QLatin1String("dangling"))
            QVERIFY(QFile::link(outside.path() + QStringLiteral("/nepouzite"), unused));
        if (arrangement == QLatin1String("file"))
            writeFile(unused, "a note");
        if (arrangement == QLatin1String("scan link")) {
            scanDir = outside.path() + QStringLiteral("/scan");
            QVERIFY(QDir().rename(folder.scanDir(), scanDir));
            QVERIFY(QFile::link(scanDir, folder.scanDir()));
        }
        writeFile(scanDir + QStringLiteral("/stray.jpg"), jpegBytes(40, 30, Qt::red));
        const Report report = run(TestDb::direct());
        QCOMPARE(filesToMove(report).size(), 1);
        const auto outsideBefore = filesBelow(outside.path());

        const RepairResult r = moveUnusedFiles(TestDb::direct(), filesToMove(report));
        QVERIFY(r.done.isEmpty());
        QCOMPARE(r.failed.size(), 1);
        QVERIFY2(r.failed.first().contains(said), qPrintable(r.failed.first()));
        QVERIFY(QFileInfo::exists(scanDir + QStringLiteral("/stray.jpg")));
        QCOMPARE(filesBelow(outside.path()), outsideBefore);
        QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(),
                 arrangement == QLatin1String("scan link") ? 1 : 0);
    }

    // The repairs killed (SIGKILL) at every step: no half thumbnail under a
    // picture name, and every file still there, in scan or in scan/nepouzite.
    void killedRepairLosesNothing()
    {
        CatalogueFolder folder;
        const Damaged d = makeDamaged(folder.scanDir());
        const auto original = filesBelow(folder.scanDir());
        const QString cThumb = QStringLiteral("mini_") + d.nameOfTag[QStringLiteral("c")] + QStringLiteral(".jpg");
        const QString stash = folder.path() + QStringLiteral("/stash");
        // The starting state of every round, restored from a copy.
        auto restore = [&] {
            QDir(folder.scanDir()).removeRecursively();
            QDir().mkpath(folder.scanDir() + QStringLiteral("/nepouzite"));
            for (auto it = original.cbegin(); it != original.cend(); ++it)
                QFile::copy(stash + QLatin1Char('/') + it.key(), folder.scanDir() + QLatin1Char('/') + it.key());
        };
        QDir().mkpath(stash + QStringLiteral("/nepouzite"));
        for (auto it = original.cbegin(); it != original.cend(); ++it)
            QFile::copy(folder.scanDir() + QLatin1Char('/') + it.key(), stash + QLatin1Char('/') + it.key());

        int kills = 0;
        for (int step = 1;; ++step) {
            QVERIFY2(step < 50, "the steps do not end");
            restore();
            QCOMPARE(filesBelow(folder.scanDir()), original);
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedChannels);
            p.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child-repair"), folder.path(), QString::number(step)});
            QVERIFY(p.waitForFinished(60000));
            const bool killed = p.exitStatus() == QProcess::CrashExit;
            if (!killed)
                QCOMPARE(p.exitCode(), 0);

            QMap<QString, QByteArray> now = filesBelow(folder.scanDir());
            // The new thumbnail is whole or not there at all.
            if (now.contains(cThumb)) {
                try {
                    QCOMPARE(ScanStore::loadPicture(folder.scanDir() + QLatin1Char('/') + cThumb).size(), QSize(40, 30));
                } catch (const AppError &e) {
                    QFAIL(qPrintable(QStringLiteral("step %1: half thumbnail: %2").arg(step).arg(e.message())));
                }
                now.remove(cThumb);
            }
            // A temporary file of the thumbnail being written may stay (a
            // later check offers to move it); no other new file appears.
            for (const QString &name : now.keys())
                if (!original.contains(name) && isTemporaryName(QFileInfo(name).fileName())
                    && QFileInfo(name).fileName().startsWith(cThumb))
                    now.remove(name);
            // Every original file, moved or not, with its contents.
            QMultiMap<QByteArray, QString> byContent;
            for (auto it = now.cbegin(); it != now.cend(); ++it)
                byContent.insert(it.value(), it.key());
            QCOMPARE(now.size(), original.size());
            for (auto it = original.cbegin(); it != original.cend(); ++it)
                QVERIFY2(byContent.contains(it.value()), qPrintable(QStringLiteral("step %1: %2 lost").arg(step).arg(it.key())));
            if (!killed)
                break;
            ++kills;
        }
        QVERIFY(kills >= 4);   // the thumbnail's three steps and the moves
    }

    // A value stored more than once in a list (two copies added it at the
    // same moment, or it differs only in letter case) with records pointing
    // to each entry: the check reports it as the server's collation compares
    // texts, and the repair leaves one value, the one of the lowest id, with
    // every record on it and every record's pictures under its name; a
    // merge that would give two records one picture name is refused as the
    // rename is, and changes nothing.
    void mergesDuplicateValues_data()
    {
        QTest::addColumn<QString>("brand4");     // brand 4 beside brand 1 "Monster"
        QTest::addColumn<QString>("variant5");   // variant 5 beside variant 1 "Ultra"
        QTest::addColumn<bool>("clash");         // a Monster whose name c would take after the merge
        QTest::addColumn<QString>("via");        // the repair's caller: the core, the command line, the window
        QTest::newRow("same text") << "Monster"
                                   << "Ultra" << false << "core";
        QTest::newRow("same text, window") << "Monster"
                                           << "Ultra" << false << "window";
        QTest::newRow("other letter case") << "MONSTER"
                                           << "ULTRA" << false << "core";
        QTest::newRow("other letter case, command line") << "MONSTER"
                                                         << "ULTRA" << false << "command line";
        QTest::newRow("picture cannot move") << "MONSTER"
                                             << "Ultra" << true << "core";
    }
    void mergesDuplicateValues()
    {
        QFETCH(QString, brand4);
        QFETCH(QString, variant5);
        QFETCH(bool, clash);
        QFETCH(QString, via);
        CatalogueFolder folder;
        TestDb::addExampleLookups();
        TestDb::addLookup(QStringLiteral("znacky"), 4, brand4);
        TestDb::addLookup(QStringLiteral("varianty"), 5, variant5);
        LookupLists lists;
        for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
            lists.load(row, TestDb::direct());
        // Each record's own pair of pictures, told apart by their colour.
        QMap<qint64, QPair<QByteArray, QByteArray>> picturesOf;
        const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow};
        auto add = [&](int brand, int variant, const QString &osobniID) {
            TZaznam z = TestDb::sampleRecord(1, osobniID);
            z.znacka = int16_t(brand);
            z.varianta = int16_t(variant);
            z.id = int32_t(TestDb::addRecord(z));
            const QColor colour = colours.at(int(picturesOf.size()));
            picturesOf[z.id] = {jpegBytes(40, 30, colour), jpegBytes(20, 15, colour)};
            const QString name = recordScanName(z, lists);
            writeFile(ScanFiles::fullPath(name), picturesOf[z.id].first);
            writeFile(ScanFiles::thumbPath(name), picturesOf[z.id].second);
        };
        add(1, 1, QStringLiteral("a"));
        add(4, 5, QStringLiteral("b"));
        add(4, 1, QStringLiteral("c"));
        if (clash)
            add(1, 1, QStringLiteral("c"));

        const Report before = run(TestDb::direct());
        QStringList found;
        for (const Finding &f : duplicateLookupValues(before))
            found << QStringLiteral("%1:%2,%3").arg(f.lookupRow).arg(f.lookupIds.value(0)).arg(f.lookupIds.value(1));
        QCOMPARE(found, (QStringList{QStringLiteral("1:1,4"), QStringLiteral("3:1,5")}));
        const auto beforeFiles = filesBelow(folder.scanDir());

        if (via == QLatin1String("window")) {
            ScriptedDialogsScope dlg;
            Database::main().open(TestDb::settings());
            TFormKontrola w(Database::main());
            w.show();
            w.StartBtnClick();
            QVERIFY(w.MergeValuesBtn->isEnabled());
            QCOMPARE(w.MergeValuesBtn->text(), QStringLiteral("Sloučit zdvojené hodnoty (2)..."));
            dlg->answers = {true};
            w.MergeValuesBtn->click();
            QCOMPARE(dlg->confirmations.size(), 1);
            QVERIFY2(dlg->confirmations.first().contains(QStringLiteral("značka „Monster“ je v seznamu 2× (č. 1, 4)")),
                     qPrintable(dlg->confirmations.first()));
            QCOMPARE(dlg->messages.size(), 1);
            QVERIFY2(dlg->messages.first().startsWith(QStringLiteral("Sloučena hodnota: značka „Monster“ (č. 4) do č. 1\n")),
                     qPrintable(dlg->messages.first()));
            QVERIFY(w.catalogueChanged());
            QVERIFY(!w.MergeValuesBtn->isEnabled());
            Database::main().close();
        } else if (via == QLatin1String("command line")) {
            QProcess p;
            p.start(programPath(),
                    connectionArgs(folder.path()) + QStringList{QStringLiteral("--check"), QStringLiteral("--repair")});
            QVERIFY(p.waitForFinished(60000));
            const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
            QVERIFY2(out.contains(QStringLiteral(
                         "Sloučena hodnota: značka „MONSTER“ (č. 4) do č. 1, přejmenovány obrázky: 2 názvy scanů")),
                     qPrintable(out));
            QVERIFY2(out.contains(QStringLiteral("Sloučena hodnota: varianta „ULTRA“ (č. 5) do č. 1")), qPrintable(out));
            const QString after = out.section(QStringLiteral("Kontrola po opravách:"), 1);
            QVERIFY2(!after.isEmpty() && !after.contains(kindTitle(Kind::DuplicateLookupText)), qPrintable(out));
        } else {
            const RepairResult r = mergeDuplicateLookupValues(TestDb::direct(), duplicateLookupValues(before));
            QCOMPARE(r.done.size(), clash ? 1 : 2);
            QCOMPARE(r.failed.size(), clash ? 1 : 0);
            if (clash)
                QVERIFY2(r.failed.first().startsWith(QStringLiteral("Hodnotu nelze sloučit: značka „MONSTER“ (č. 4) do č. 1. "
                                                                    "Hodnotu nelze přejmenovat")),
                         qPrintable(r.failed.first()));
        }

        auto ids = [](const QString &table) {
            QList<int> out;
            TestDb::direct().forEachRow(QStringLiteral("SELECT ID FROM %1 ORDER BY ID").arg(table), {},
                                        [&](const QSqlQuery &q) { out << q.value(0).toInt(); });
            return out;
        };
        QCOMPARE(ids(QStringLiteral("znacky")), clash ? (QList<int>{1, 2, 4}) : (QList<int>{1, 2}));
        QCOMPARE(ids(QStringLiteral("varianty")), (QList<int>{1, 2}));
        LookupLists now;
        for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
            now.load(row, TestDb::direct());
        QCOMPARE(now.textOfId(RowZnacky, 1), QStringLiteral("Monster"));
        // Every record on the kept values, its own pictures under its name;
        // no picture lost, none set aside.
        for (auto it = picturesOf.cbegin(); it != picturesOf.cend(); ++it) {
            const std::optional<TZaznam> z = readStoredRecord(TestDb::direct(), it.key());
            QVERIFY(z);
            QCOMPARE(int(z->varianta), 1);
            if (!clash)
                QCOMPARE(int(z->znacka), 1);
            const QString name = recordScanName(*z, now);
            QCOMPARE(readFile(ScanFiles::fullPath(name)), it.value().first);
            QCOMPARE(readFile(ScanFiles::thumbPath(name)), it.value().second);
        }
        QCOMPARE(filesBelow(folder.scanDir()).size(), beforeFiles.size());
        if (clash || brand4 == QLatin1String("Monster"))
            QCOMPARE(filesBelow(folder.scanDir()), beforeFiles);
        QCOMPARE(run(TestDb::direct()).count(Kind::DuplicateLookupText), clash ? 1 : 0);
    }

    // The command line prints the report and exits 1 when it found
    // something, 0 when clean; --repair makes the safe repairs and says so.
    // It needs no display.
    void commandLine()
    {
        CatalogueFolder folder;
        const Damaged d = makeDamaged(folder.scanDir());
        auto runCheck = [&](const QStringList &extra) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
            env.remove(QStringLiteral("DISPLAY"));
            env.remove(QStringLiteral("WAYLAND_DISPLAY"));
            p.setProcessEnvironment(env);
            p.start(programPath(), connectionArgs(folder.path()) + extra);
            if (!p.waitForFinished(60000))
                qFatal("the program did not finish");
            return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()));
        };

        auto [code, out] = runCheck({QStringLiteral("--check")});
        QCOMPARE(code, 1);
        QVERIFY2(out.contains(QStringLiteral("Záznamy bez scanu (1)")), qPrintable(out));
        QVERIFY(out.contains(QStringLiteral("Nalezeno: 12 problémů.")));
        QVERIFY(QFileInfo::exists(folder.scanDir() + QLatin1Char('/') + d.orphan));   // --check alone changes nothing

        std::tie(code, out) = runCheck({QStringLiteral("--check"), QStringLiteral("--repair")});
        QCOMPARE(code, 1);   // what no safe repair covers remains
        QVERIFY2(out.contains(QStringLiteral("Vytvořen náhled mini_") + d.nameOfTag[QStringLiteral("c")]), qPrintable(out));
        QVERIFY(out.contains(QStringLiteral("Soubor ") + d.orphan + QStringLiteral(" přesunut do scan/nepouzite")));
        QVERIFY(out.contains(QStringLiteral("Kontrola po opravách:")));
        QVERIFY(QFileInfo::exists(folder.scanDir() + QStringLiteral("/nepouzite/") + d.temporary));
        // Of the lookup lists' repairs the command line makes the merge (of
        // the variant "Ultra" stored twice: 3 into 1), not the deletion of
        // unused values.
        QVERIFY2(out.contains(QStringLiteral("Sloučena hodnota: varianta „Ultra“ (č. 3) do č. 1")), qPrintable(out));
        QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT COUNT(*) FROM varianty WHERE ID=3")).toInt(), 0);

        // A clean catalogue.
        TestDb::reset();
        CatalogueFolder clean;
        TestDb::storeLookups(TestDb::Lookups{{{1, QStringLiteral("Zenit")}},
                                             {{1, QStringLiteral("250")}},
                                             {{1, QStringLiteral("Mango")}},
                                             {{1, QStringLiteral("PL")}},
                                             {{1, QStringLiteral("folie")}},
                                             {{1, QStringLiteral("P1")}},
                                             {}});
        LookupLists lists;
        for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
            lists.load(row, TestDb::direct());
        TZaznam z = TestDb::sampleRecord(1);
        z.id = int32_t(TestDb::addRecord(z));
        const QString name = recordScanName(z, lists);
        writeFile(clean.scanDir() + QLatin1Char('/') + name + QStringLiteral(".jpg"), jpegBytes(40, 30, Qt::red));
        writeFile(clean.scanDir() + QStringLiteral("/mini_") + name + QStringLiteral(".jpg"), jpegBytes(40, 30, Qt::red));
        QProcess p;
        p.start(programPath(),
                connectionArgs(clean.path()) + QStringList{QStringLiteral("--check"), QStringLiteral("--thorough")});
        QVERIFY(p.waitForFinished(60000));
        const QString cleanOut = QString::fromUtf8(p.readAllStandardOutput());
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(cleanOut.contains(QStringLiteral("Katalog je v pořádku.")), qPrintable(cleanOut));

        // Options that belong to --check, and a folder that is not there.
        p.start(programPath(), connectionArgs(clean.path()) + QStringList{QStringLiteral("--repair")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 2);
        p.start(programPath(),
                connectionArgs(clean.path() + QStringLiteral("/missing")) + QStringList{QStringLiteral("--check")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 2);
    }

    // The window: the report grouped by kind with counts, each repair asked
    // first (No changes nothing), the editor opened on the record whose
    // lookup row is missing, Cancel, and the menu item of the main window.
    void window()
    {
        ScriptedDialogsScope dlg;
        CatalogueFolder folder;
        const Damaged d = makeDamaged(folder.scanDir());
        Database::main().open(TestDb::settings());
        int remaining = -1;
        {
            TFormKontrola w(Database::main());
            w.show();
            w.StartBtnClick();
            QCOMPARE(w.TreeNalezy->topLevelItemCount(), 10);
            QCOMPARE(w.TreeNalezy->topLevelItem(0)->text(0), QStringLiteral("Záznamy bez scanu (1)"));
            QCOMPARE(w.TreeNalezy->topLevelItem(1)->text(0), QStringLiteral("Záznamy bez náhledu (2)"));
            QVERIFY(w.TreeNalezy->topLevelItem(0)->child(0)->text(0).contains(QStringLiteral("osobní ID „b“")));
            QVERIFY(w.LabelStav->text().contains(QStringLiteral("Nalezeno: 12 problémů.")));
            if (const QString shots = qEnvironmentVariable("VZ_SCREENSHOTS"); !shots.isEmpty())
                w.grab().save(shots + QStringLiteral("/kontrola.png"));

            // No: nothing changes.
            const auto before = filesBelow(folder.scanDir());
            dlg->answers = {false};
            w.ThumbBtn->click();
            QCOMPARE(dlg->confirmations.size(), 1);
            QVERIFY(dlg->confirmations.first().contains(QStringLiteral("mini_") + d.nameOfTag[QStringLiteral("c")]
                                                        + QStringLiteral(".jpg")));
            QCOMPARE(filesBelow(folder.scanDir()), before);

            // Yes to each repair: the report afterwards no longer shows them.
            dlg->clear();
            dlg->answers = {true, true, true};
            w.ThumbBtn->click();
            w.MoveBtn->click();
            w.DeleteValuesBtn->click();
            QCOMPARE(dlg->confirmations.size(), 3);
            QVERIFY(dlg->confirmations[1].contains(d.orphan) && dlg->confirmations[1].contains(QStringLiteral("scan/nepouzite")));
            QVERIFY(dlg->confirmations[2].startsWith(QStringLiteral("ODSTRANIT!|")));
            QVERIFY(dlg->confirmations[2].contains(QStringLiteral("varianta „Ultra“ (č. 3)")));
            QCOMPARE(dlg->messages.size(), 3);
            QVERIFY(dlg->messages[0].startsWith(QStringLiteral("Vytvořen náhled")));
            QCOMPARE(w.report().count(Kind::OrphanFile) + w.report().count(Kind::TemporaryFile)
                         + w.report().count(Kind::UnusedLookupValue) + w.report().count(Kind::DuplicateLookupText),
                     0);
            QVERIFY(!w.ThumbBtn->isEnabled() && !w.MoveBtn->isEnabled() && !w.DeleteValuesBtn->isEnabled());
            QVERIFY(w.catalogueChanged());

            // The record whose variant row is missing, mended in the editor.
            QTreeWidgetItem *missing = nullptr;
            for (int g = 0; g < w.TreeNalezy->topLevelItemCount(); ++g)
                for (int c = 0; c < w.TreeNalezy->topLevelItem(g)->childCount(); ++c)
                    if (const Finding *f = w.findingOf(w.TreeNalezy->topLevelItem(g)->child(c));
                        f && f->kind == Kind::MissingLookupRow)
                        missing = w.TreeNalezy->topLevelItem(g)->child(c);
            QVERIFY(missing);
            w.TreeNalezy->setCurrentItem(missing);
            QVERIFY(w.EditRecordBtn->isEnabled());
            dlg->clear();
            bool edited = false;
            whenModal<TFormNovyZaznam>([&](TFormNovyZaznam *e) {
                edited = true;
                const int i = e->DBLookupComboBox3->findText(QStringLiteral("Mango"));
                e->DBLookupComboBox3->setCurrentIndex(i);
                emit e->DBLookupComboBox3->activated(i);
                e->PostBtn->click();
                e->close();
            });
            w.EditRecordBtn->click();
            QVERIFY(edited);
            QVERIFY2(dlg->messages.contains(QStringLiteral("✔ ZÁZNAM BYL ÚSPĚŠNĚ UPRAVEN ✔")),
                     qPrintable(dlg->messages.join('|')));
            QCOMPARE(w.report().count(Kind::MissingLookupRow), 0);
            QCOMPARE(w.report().count(Kind::MissingPicture), 1);   // what no repair covers stays
            remaining = int(w.report().findings.size());

            // Cancel stops the check between two items.
            w.progressObserver = [&](const Progress &) { w.CancelBtn->click(); };
            w.StartBtnClick();
            QVERIFY(w.report().cancelled);
            QVERIFY(w.LabelStav->text().contains(QStringLiteral("přerušena")));
            QVERIFY(w.StartBtn->isEnabled() && !w.CancelBtn->isEnabled());
        }

        // "Soubor" → "Kontrola katalogu..." opens the window and runs the check.
        Database::main().close();
        {
            TFormMain main(TestDb::settings());
            QAction *item = main.findChild<QAction *>(QStringLiteral("MenuItemKontrola"));
            QVERIFY(item);
            QCOMPARE(item->text(), QStringLiteral("Kontrola katalogu..."));
            QVERIFY(main.MenuItem1->actions().contains(item));
            // Polled from the window's own event loop (the check runs
            // inside it, so nothing here may wait for it).
            int findings = -1;
            QElapsedTimer waited;
            waited.start();
            QTimer poll;
            poll.setInterval(10);
            connect(&poll, &QTimer::timeout, [&] {
                auto *w = qobject_cast<TFormKontrola *>(QApplication::activeModalWidget());
                if (!w || (w->running() || w->report().records == 0) && waited.elapsed() < 20000)
                    return;
                findings = int(w->report().findings.size());
                poll.stop();
                w->CloseBtn->click();
            });
            poll.start();
            item->trigger();
            QCOMPARE(findings, remaining);
        }
        Database::main().close();
    }

    // "Upravit záznam..." opens the record of every finding about a record,
    // also when its pictures are missing or cannot be read.
    void recordFindingsOpenTheEditor_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("tag");
        QTest::newRow("no scan") << int(Kind::MissingPicture) << "b";
        QTest::newRow("thumbnail of zero bytes") << int(Kind::UnreadablePicture) << "e";
        QTest::newRow("truncated scan, no thumbnail") << int(Kind::UnreadablePicture) << "j";
        QTest::newRow("missing lookup row") << int(Kind::MissingLookupRow) << "i";
    }
    void recordFindingsOpenTheEditor()
    {
        QFETCH(int, kind);
        QFETCH(QString, tag);
        ScriptedDialogsScope dlg;
        CatalogueFolder folder;
        const Damaged d = makeDamaged(folder.scanDir());
        Database::main().open(TestDb::settings());
        const auto closeDb = qScopeGuard([] { Database::main().close(); });
        TFormKontrola w(Database::main());
        w.show();
        w.StartBtnClick();
        QTreeWidgetItem *item = nullptr;
        for (int g = 0; g < w.TreeNalezy->topLevelItemCount(); ++g)
            for (int c = 0; c < w.TreeNalezy->topLevelItem(g)->childCount(); ++c)
                if (const Finding *f = w.findingOf(w.TreeNalezy->topLevelItem(g)->child(c));
                    f && int(f->kind) == kind && d.tag(f->recordIds.value(0)) == tag)
                    item = w.TreeNalezy->topLevelItem(g)->child(c);
        QVERIFY(item);
        w.TreeNalezy->setCurrentItem(item);
        QVERIFY(w.EditRecordBtn->isEnabled());
        QString opened;
        auto mode = TFormNovyZaznam::RecordMode::Insert;
        whenModal<TFormNovyZaznam>([&](TFormNovyZaznam *e) {
            opened = d.tag(e->LZAZNAM.id);
            mode = e->STATUSRADKU;
            e->close();
        });
        w.EditRecordBtn->click();
        QCOMPARE(opened, tag);
        QCOMPARE(mode, TFormNovyZaznam::RecordMode::Update);
        QVERIFY2(dlg->messages.isEmpty(), qPrintable(dlg->messages.join('|')));
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--child-repair")
        return childRepair(argc, argv);
    QApplication app(argc, argv);
    TestCatalogueCheck t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_cataloguecheck.moc"
