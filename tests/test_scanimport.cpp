// Importing a folder of scans named by the scan-name pattern: what the review
// says of each file (bad pictures, bad names, unreadable folders), the import
// itself with its lookup values, a second import of the same folder, and the
// command line's summary and exit status.

#include "import/scanimport.h"
#include "pictures/scanstore.h"
#include "fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace ScanImport;

namespace {
// The first worked example of the scan name: all its values are in the
// example lookup lists.
const QString kMonster =
    QStringLiteral("Monster_Ultra-500-CZ-a01-Ball_500_CZ_Ball_digital_NG01_L123__14.03.2018__1_0_1_silver_1_1_2____B2_17");
// A name of brand "Rockstar" with a variant "Kiwi" the lists lack.
QString rockstar(const QString &id, const QString &note = QString())
{
    return QStringLiteral("Rockstar_Kiwi-250-PL-%1-P1_250_PL_P1_folie___%2___0_1_0__0_0_1_R1_3_12__").arg(id, note);
}

QByteArray smallJpeg()
{
    QTemporaryDir d;
    QFile f(writeTestJpeg(d.filePath(QStringLiteral("x.jpg")), 40, 30, Qt::blue));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray hugeHeader(QByteArray b)
{
    for (int i = 2; i + 8 < b.size(); ++i)
        if (uchar(b[i]) == 0xFF && (uchar(b[i + 1]) == 0xC0 || uchar(b[i + 1]) == 0xC2)) {
            b[i + 5] = char(30000 >> 8);
            b[i + 6] = char(30000 & 0xFF);
            b[i + 7] = char(30000 >> 8);
            b[i + 8] = char(30000 & 0xFF);
            return b;
        }
    qFatal("no frame header");
}

int count(const QString &sql)
{
    return TestDb::direct().scalar(sql).toInt();
}

QStringList scanFiles(const CatalogueFolder &c)
{
    return QDir(c.scanDir()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

const FileEntry *entry(const Folder &f, const QString &fileName)
{
    for (const FileEntry &e : f.files)
        if (e.fileName == fileName)
            return &e;
    return nullptr;
}

QStringList connectionArgs(const QString &catalogue)
{
    return TestDb::programArgs(catalogue);
}
}

class TestScanImport : public QObject {
    Q_OBJECT
    std::unique_ptr<CatalogueFolder> catalogue;
    QTemporaryDir source;

private slots:
    void initTestCase()
    {
        if (CaseChild::active())
            return;
        TestDb::prepare();
        Database::main().open(TestDb::settings());
    }
    void init()
    {
        if (!CaseChild::active()) {
            TestDb::reset();
            TestDb::addExampleLookups();
        }
        catalogue = std::make_unique<CatalogueFolder>();
        QDir(source.path()).removeRecursively();
        QDir().mkpath(source.path());
    }
    void cleanup() { catalogue.reset(); }

    void structure_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("field");
        QTest::newRow("pattern") << kMonster << 0;
        QTest::newRow("too few fields") << kMonster.section(QLatin1Char('_'), 0, 20) << 26;
        QTest::newRow("too many fields") << kMonster + QStringLiteral("_x") << 27;
        QTest::newRow("brand with _") << QStringLiteral("Zen_it_") + kMonster.mid(8) << 2;
        QTest::newRow("brand with -") << QStringLiteral("Zen-it_") + kMonster.mid(8) << 1;
        QTest::newRow("blanks for -") << QStringLiteral("Zenit_Mango 250 PL b P1_250_PL_P1_folie") << 2;
    }
    void structure()
    {
        QFETCH(QString, name);
        QFETCH(int, field);
        QString message;
        QCOMPARE(structureBreak(name, &message), field);
        QCOMPARE(message.isEmpty(), field == 0);
    }

    // Every bad file gets its own state in the review, and importing the
    // whole folder (values added) writes nothing for any of them.
    void badFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("field");
        const QByteArray jpeg = smallJpeg();
        const QString m = kMonster + QStringLiteral(".jpg");
        QTest::newRow("not a picture") << m << QByteArrayLiteral("%PDF-1.4 not a picture\n") << int(State::PictureUnreadable)
                                       << 0;
        QTest::newRow("zero bytes") << m << QByteArray() << int(State::PictureUnreadable) << 0;
        QTest::newRow("truncated") << m << jpeg.first(jpeg.size() / 2) << int(State::PictureUnreadable) << 0;
        QTest::newRow("30000 x 30000") << m << hugeHeader(jpeg) << int(State::PictureUnreadable) << 0;
        QTest::newRow("too few fields") << kMonster.section(QLatin1Char('_'), 0, 10) + QStringLiteral(".jpg") << jpeg
                                        << int(State::BadStructure) << 16;
        QTest::newRow("too many fields") << kMonster + QStringLiteral("_9.jpg") << jpeg << int(State::BadStructure) << 27;
        QTest::newRow("brand with separator")
            << QStringLiteral("Red_Bull_") + kMonster.mid(8) + QStringLiteral(".jpg") << jpeg << int(State::BadStructure) << 2;
        QTest::newRow("unreadable date") << QString(kMonster).replace(QStringLiteral("14.03.2018"), QStringLiteral("14.13.2018"))
                                                + QStringLiteral(".jpg")
                                         << jpeg << int(State::BadStructure) << 14;
        QTest::newRow("code out of range") << QString(kMonster).replace(QStringLiteral("__1_0_1_silver"),
                                                                        QStringLiteral("__1_0_7_silver"))
                                                  + QStringLiteral(".jpg")
                                           << jpeg << int(State::BadStructure) << 18;
        QTest::newRow("sizes disagree") << QString(kMonster).replace(QStringLiteral("Ball_500_CZ"), QStringLiteral("Ball_250_CZ"))
                                               + QStringLiteral(".jpg")
                                        << jpeg << int(State::BadStructure) << 7;
        QTest::newRow("no personal id") << QString(kMonster).replace(QStringLiteral("-a01-"), QStringLiteral("--"))
                                               + QStringLiteral(".jpg")
                                        << jpeg << int(State::BadStructure) << 5;
        QTest::newRow("text longer than its column")
            << QString(kMonster).replace(QStringLiteral("-a01-"), QStringLiteral("-a01234-")) + QStringLiteral(".jpg") << jpeg
            << int(State::CannotStore) << 5;
        QTest::newRow("symbolic link loop") << QStringLiteral("loop.jpg") << QByteArray("link") << int(State::PictureUnreadable)
                                            << 0;
    }
    void badFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, data);
        QFETCH(int, state);
        QFETCH(int, field);
        const QString path = QDir(source.path()).filePath(name);
        if (data == "link")
            QCOMPARE(::symlink(qPrintable(path), qPrintable(path)), 0);
        else
            writeFile(path, data);

        const Folder folder = scanFolder(Database::main(), source.path());
        QCOMPARE(folder.state, FolderState::Ok);
        QCOMPARE(folder.files.size(), 1);
        const FileEntry &e = folder.files[0];
        QCOMPARE(int(e.state), state);
        QCOMPARE(e.field, field);
        QVERIFY(!e.detail.isEmpty());
        QVERIFY2(!e.detail.contains(source.path()), qPrintable(e.detail));

        const Summary s = importFiles(Database::main(), folder, {}, Options{true, false});
        QCOMPARE(s.count(Outcome::Failed), 1);
        QCOMPARE(s.results[0].reason, e.detail);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM zaznamy")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM varianty")), 2);
        QCOMPARE(scanFiles(*catalogue), QStringList());
    }

    // Entries named like scans that are no regular files: a named pipe
    // (opening it would wait for a writer for ever), a link to one, a socket,
    // a link to a device. The review, the dry run and the import finish
    // without opening them (a watchdog fails a hang), each in a state of its
    // own that says what it is, and nothing is stored.
    void notRegularFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("named pipe") << QStringLiteral("pipe") << QStringLiteral("pojmenovaná roura");
        QTest::newRow("link to a named pipe") << QStringLiteral("pipe link") << QStringLiteral("pojmenovaná roura");
        QTest::newRow("socket") << QStringLiteral("socket") << QStringLiteral("soket");
        QTest::newRow("link to a device") << QStringLiteral("device link") << QStringLiteral("zařízení");
    }
    void notRegularFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        // A short name: a socket's path has room for about a hundred bytes.
        const QString path = QDir(source.path()).filePath(QStringLiteral("a.jpg"));
        const QString pipe = QDir(source.path()).filePath(QStringLiteral("pipe"));   // not named like a picture
        QStringList pipes;
        if (kind == QLatin1String("pipe")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            pipes << path;
        }
        if (kind == QLatin1String("pipe link")) {
            QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
            QVERIFY(QFile::link(pipe, path));
            pipes << pipe;
        }
        const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (kind == QLatin1String("socket")) {
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            const QByteArray p = QFile::encodeName(path);
            QVERIFY(size_t(p.size()) < sizeof addr.sun_path);
            std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
            QCOMPARE(::bind(sock, reinterpret_cast<const sockaddr *>(&addr), sizeof addr), 0);
        }
        if (kind == QLatin1String("device link"))
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));

        PipeWatchdog watchdog(pipes);
        const Folder folder = scanFolder(Database::main(), source.path());
        const Summary dry = importFiles(Database::main(), folder, {}, Options{true, true});
        const Summary s = importFiles(Database::main(), folder, {}, Options{true, false});
        const bool hung = watchdog.finish();
        ::close(sock);
        QVERIFY2(!hung, "a named pipe was opened");
        QCOMPARE(folder.files.size(), 1);
        const FileEntry &e = folder.files[0];
        QCOMPARE(e.state, State::NotAFile);
        QVERIFY2(e.detail.contains(said), qPrintable(e.detail));
        QCOMPARE(dry.count(Outcome::Failed), 1);
        QCOMPARE(s.count(Outcome::Failed), 1);
        QCOMPARE(s.results[0].reason, e.detail);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM zaznamy")), 0);
        QCOMPARE(scanFiles(*catalogue), QStringList());
    }

    // A scan that becomes a named pipe after the review: the import does
    // not open it either, and says why it failed.
    void pipeAfterReview()
    {
        const QString path = QDir(source.path()).filePath(kMonster + QStringLiteral(".jpg"));
        writeFile(path, smallJpeg());
        const Folder folder = scanFolder(Database::main(), source.path());
        QCOMPARE(folder.files.value(0).state, State::Ready);
        QVERIFY(QFile::remove(path));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

        PipeWatchdog watchdog({path});
        const Summary s = importFiles(Database::main(), folder, {}, Options{});
        QVERIFY2(!watchdog.finish(), "a named pipe was opened");
        QCOMPARE(s.count(Outcome::Failed), 1);
        QVERIFY2(s.results[0].reason.contains(QStringLiteral("pojmenovaná roura")), qPrintable(s.results[0].reason));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM zaznamy")), 0);
        QCOMPARE(scanFiles(*catalogue), QStringList());
    }

    void folders_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("state");
        QTest::newRow("missing") << QStringLiteral("missing") << int(FolderState::Missing);
        QTest::newRow("a file") << QStringLiteral("file") << int(FolderState::NotAFolder);
        QTest::newRow("link loop") << QStringLiteral("loop") << int(FolderState::LinkLoop);
        QTest::newRow("no access") << QStringLiteral("noaccess") << int(FolderState::Unreadable);
    }
    void folders()
    {
        QFETCH(QString, kind);
        QFETCH(int, state);
        const QString path = QDir(source.path()).filePath(kind);
        if (kind == QLatin1String("file"))
            writeFile(path, smallJpeg());
        if (kind == QLatin1String("loop"))
            QCOMPARE(::symlink(qPrintable(path), qPrintable(path)), 0);
        if (kind == QLatin1String("noaccess")) {
            // The superuser reads every folder: the case runs as nobody (a
            // folder it cannot read is refused before the catalogue is asked).
            if (::geteuid() == 0 && !CaseChild::active())
                VZ_RUN_CASE_IN_CHILD(CaseChild::Kind::Unprivileged);
            QVERIFY(QDir().mkpath(path));
            QFile::setPermissions(path, QFileDevice::Permissions());
        }
        const Folder folder = scanFolder(Database::main(), path);
        QCOMPARE(int(folder.state), state);
        QVERIFY(!folder.message.isEmpty());
        QVERIFY(folder.files.isEmpty());
        if (kind == QLatin1String("noaccess"))
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // A small folder: a scan whose values are all listed, two of a brand
    // and variant the lists lack (each added once), one named in decomposed
    // Unicode, one file that is not a scan, one the collector leaves out.
    void importsFolderOnce()
    {
        const QByteArray jpeg = smallJpeg();
        const QDir src(source.path());
        writeFile(src.filePath(kMonster + QStringLiteral(".jpg")), jpeg);
        writeFile(src.filePath(rockstar(QStringLiteral("z1")) + QStringLiteral(".jpg")), jpeg);
        // "dárek" with "a" and a combining acute accent.
        const QString decomposed = rockstar(QStringLiteral("z2"), QStringLiteral("da\u0301rek"));
        writeFile(src.filePath(decomposed + QStringLiteral(".JPG")), jpeg);
        QImage(20, 10, QImage::Format_RGB32).save(src.filePath(rockstar(QStringLiteral("z3")) + QStringLiteral(".png")));
        writeFile(src.filePath(rockstar(QStringLiteral("z4")) + QStringLiteral(".jpg")), jpeg);
        writeFile(src.filePath(QStringLiteral("readme.txt")), "not listed");

        Folder folder = scanFolder(Database::main(), source.path());
        QCOMPARE(folder.files.size(), 5);
        QCOMPARE(entry(folder, kMonster + QStringLiteral(".jpg"))->state, State::Ready);
        const FileEntry *z2 = entry(folder, decomposed + QStringLiteral(".JPG"));
        QCOMPARE(z2->state, State::NeedsValues);
        QCOMPARE(z2->fields[12], QStringLiteral("dárek"));
        QCOMPARE(z2->missing,
                 (QList<MissingValue>{{RowZnacky, QStringLiteral("Rockstar")}, {RowVarianty, QStringLiteral("Kiwi")}}));

        QList<bool> chosen(folder.files.size(), true);
        for (qsizetype i = 0; i < folder.files.size(); ++i)
            chosen[i] = !folder.files[i].fileName.contains(QLatin1String("-z4-"));
        // Listed once each, although three chosen files need them.
        QCOMPARE(missingValues(folder.files, chosen).size(), 2);

        QList<qint64> seen;
        const Summary s =
            importFiles(Database::main(), folder, chosen, Options{true, false}, [&](qint64 done, qint64, const QString &) {
                seen << done;
                return true;
            });
        QVERIFY2(s.count(Outcome::Imported) == 4, qPrintable(s.text()));
        QCOMPARE(s.count(Outcome::Skipped), 1);
        QCOMPARE(s.count(Outcome::Failed), 0);
        QCOMPARE(seen, (QList<qint64>{0, 1, 2, 3, 4}));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM zaznamy")), 4);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM znacky WHERE znacka='Rockstar'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM varianty WHERE varianta='Kiwi'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM zaznamy WHERE poznamka='dárek' AND osobniID='z2'")), 1);
        // All 27 fields of a name the program made are read, the box position too.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM zaznamy WHERE osobniID='a01' AND boxPozice='17' "
                                      "AND datvyr='2018-03-14' AND kod=1 AND poskozeni=1 AND datvzn IS NOT NULL")),
                 1);
        // Each record has its two pictures under its scan name.
        QCOMPARE(scanFiles(*catalogue).size(), 8);
        QVERIFY(QFile::exists(ScanFiles::fullPath(kMonster)));
        QVERIFY(QFile::exists(ScanFiles::thumbPath(kMonster)));
        QVERIFY(QFile::exists(ScanFiles::fullPath(rockstar(QStringLiteral("z2"), QStringLiteral("dárek")))));
        QCOMPARE(ScanStore::loadFullPicture(rockstar(QStringLiteral("z3"))).size(), QSize(20, 10));

        // The same folder again: the four are in the catalogue, nothing is added.
        folder = scanFolder(Database::main(), source.path());
        int stored = 0;
        for (const FileEntry &e : folder.files)
            stored += e.state == State::AlreadyStored;
        QCOMPARE(stored, 4);
        const Summary again = importFiles(Database::main(), folder, {}, Options{true, false});
        QCOMPARE(again.count(Outcome::Imported), 1);   // only the one left out before
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM zaznamy")), 5);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM znacky")), 3);
        QCOMPARE(importFiles(Database::main(), scanFolder(Database::main(), source.path()), {}, Options{true, false})
                     .count(Outcome::Imported),
                 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM zaznamy")), 5);
    }

    // A blank at the edge of a typed field of the name: the record is stored
    // with the text trimmed, and its pictures are named after the record as
    // stored, so it has them and a second import adds nothing. A field
    // that holds only blanks is empty.
    void blankAtFieldEdge_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");   // the record's scan name; empty when the file is refused
        QTest::newRow("batch") << QString(kMonster).replace(QStringLiteral("_L123_"), QStringLiteral("_ L123_")) << kMonster;
        QTest::newRow("note") << QString(kMonster).replace(QStringLiteral("_L123__"), QStringLiteral("_L123_dárek _"))
                              << QString(kMonster).replace(QStringLiteral("_L123__"), QStringLiteral("_L123_dárek_"));
        QTest::newRow("personal ID") << QString(kMonster).replace(QStringLiteral("-a01-"), QStringLiteral("-a01 -")) << kMonster;
        QTest::newRow("shelf") << QString(kMonster).replace(QStringLiteral("_2____B2_"), QStringLiteral("_2_ R1___B2_"))
                               << QString(kMonster).replace(QStringLiteral("_2____B2_"), QStringLiteral("_2_R1___B2_"));
        QTest::newRow("personal ID only a blank")
            << QString(kMonster).replace(QStringLiteral("-a01-"), QStringLiteral("- -")) << QString();
    }
    void blankAtFieldEdge()
    {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        writeFile(QDir(source.path()).filePath(name + QStringLiteral(".jpg")), smallJpeg());
        const Summary first = importFiles(Database::main(), scanFolder(Database::main(), source.path()), {}, Options{});
        if (stored.isEmpty()) {
            QCOMPARE(first.count(Outcome::Failed), 1);
            QVERIFY2(first.results[0].reason.contains(QStringLiteral("pole 5")), qPrintable(first.results[0].reason));
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM zaznamy")), 0);
            QCOMPARE(scanFiles(*catalogue), QStringList());
            return;
        }
        QCOMPARE(first.count(Outcome::Imported), 1);
        QStringList expected{stored + QStringLiteral(".jpg"), QStringLiteral("mini_") + stored + QStringLiteral(".jpg")};
        expected.sort();
        QStringList files = scanFiles(*catalogue);
        files.sort();
        QCOMPARE(files, expected);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM zaznamy WHERE sarze='L123' AND osobniID='a01'")), 1);

        const Folder again = scanFolder(Database::main(), source.path());
        QCOMPARE(again.files.value(0).state, State::AlreadyStored);
        QCOMPARE(importFiles(Database::main(), again, {}, Options{}).count(Outcome::Imported), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM zaznamy")), 1);
    }

    // A stored record with other data whose texts make the same scan name
    // (brand "Rockstar_Kiwi" without a variant, as an older program saved
    // it): the review says the name cannot be stored, and an import of a
    // review made before that record was stored refuses the file too.
    void storedNameWithOtherData()
    {
        TestDb::addLookup(QStringLiteral("znacky"), 3, QStringLiteral("Rockstar"));
        TestDb::addLookup(QStringLiteral("varianty"), 3, QStringLiteral("Kiwi"));
        writeFile(QDir(source.path()).filePath(rockstar(QStringLiteral("r1")) + QStringLiteral(".jpg")), smallJpeg());
        const Folder before = scanFolder(Database::main(), source.path());
        QCOMPARE(before.files.value(0).state, State::Ready);

        TestDb::addLookup(QStringLiteral("znacky"), 4, QStringLiteral("Rockstar_Kiwi"));
        TZaznam other = before.files[0].record;
        other.znacka = 4;
        other.varianta = -1;
        TestDb::addRecord(other);

        const Folder after = scanFolder(Database::main(), source.path());
        const FileEntry &e = after.files.value(0);
        QCOMPARE(e.state, State::CannotStore);
        QCOMPARE(e.field, 1);
        QVERIFY2(e.detail.contains(QStringLiteral("Rockstar_Kiwi")), qPrintable(e.detail));

        const Summary s = importFiles(Database::main(), before, {}, Options{});
        QCOMPARE(s.count(Outcome::Failed), 1);
        QCOMPARE(s.results[0].reason, e.detail);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM zaznamy")), 1);
        QCOMPARE(scanFiles(*catalogue), QStringList());
    }

    // Cancel stops between two files; those stored are whole.
    void cancelStopsBetweenFiles()
    {
        const QByteArray jpeg = smallJpeg();
        for (const char *id : {"c1", "c2", "c3"})
            writeFile(QDir(source.path()).filePath(rockstar(QLatin1String(id)) + QStringLiteral(".jpg")), jpeg);
        const Folder folder = scanFolder(Database::main(), source.path());
        const Summary s = importFiles(Database::main(), folder, {}, Options{true, false},
                                      [](qint64 done, qint64, const QString &) { return done < 1; });
        QVERIFY(s.cancelled);
        QCOMPARE(s.count(Outcome::Imported), 1);
        QCOMPARE(s.count(Outcome::Skipped), 2);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM zaznamy")), 1);
        QCOMPARE(scanFiles(*catalogue).size(), 2);
    }

    // The command line: a dry run writes nothing; without the values the
    // files are skipped (status 0); a bad file makes the status 1.
    void commandLine()
    {
        const QString program = qEnvironmentVariable("VZ_PROGRAM");
        if (program.isEmpty())
            QSKIP("VZ_PROGRAM is not set: run the tests through scripts/test");
        const QByteArray jpeg = smallJpeg();
        writeFile(QDir(source.path()).filePath(rockstar(QStringLiteral("k1")) + QStringLiteral(".jpg")), jpeg);
        auto run = [&](const QStringList &extra, QString *out = nullptr) {
            QProcess p;
            p.start(program, connectionArgs(catalogue->path()) << QStringLiteral("--import") << source.path() << extra);
            if (!p.waitForFinished(120000))
                return -1;
            if (out)
                *out = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
            return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        };
        QString out;
        QCOMPARE(run({QStringLiteral("--dry-run"), QStringLiteral("--add-missing-values")}, &out), 0);
        QVERIFY2(out.contains(QStringLiteral("Importovalo by se 1")), qPrintable(out));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM zaznamy")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM znacky")), 2);
        QCOMPARE(run({}, &out), 0);
        QVERIFY2(out.contains(QStringLiteral("přeskočeno: 1")), qPrintable(out));
        QCOMPARE(run({QStringLiteral("--add-missing-values")}, &out), 0);
        QVERIFY2(out.contains(QStringLiteral("Importováno: 1")), qPrintable(out));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM zaznamy")), 1);
        QVERIFY(QFile::exists(QDir(catalogue->scanDir()).filePath(rockstar(QStringLiteral("k1")) + QStringLiteral(".jpg"))));

        writeFile(QDir(source.path()).filePath(kMonster + QStringLiteral(".jpg")), jpeg.first(jpeg.size() / 2));
        QCOMPARE(run({QStringLiteral("--add-missing-values")}, &out), 1);
        QVERIFY2(out.contains(QStringLiteral("selhalo: 1")), qPrintable(out));
        QCOMPARE(run({}, &out), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM zaznamy")), 1);
        // A folder that is not there.
        QProcess p;
        p.start(program, connectionArgs(catalogue->path())
                             << QStringLiteral("--import") << source.filePath(QStringLiteral("none")));
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 1);
    }
};

QTEST_GUILESS_MAIN(TestScanImport)
#include "test_scanimport.moc"
