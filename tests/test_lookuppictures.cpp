// Lookup values and the pictures of the records that use them, through the
// editor's ✎ ✔ and 🗑 on a real catalogue with real picture files: a rename
// moves the pictures of every record whose scan name holds the value, a
// rename that would leave a record without its own pictures, or whose row
// the server does not rename, changes nothing, and a value that records use
// is not deleted.
#include "records/clock.h"
#include "pictures/scanowners.h"
#include "pictures/scanstore.h"
#include "editor/formnovyzaznam.h"
#include "tests/uifixture.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

#include <unistd.h>

namespace {
const QDateTime kNow = QDateTime(QDate(2024, 6, 15), QTime(10, 30));
const QString kFileMessage = QStringLiteral("Nepodařilo se uložit soubor!");
const QString kDbMessage = QStringLiteral("Nepodařilo se spojit s databází");

LookupLists storedLists()
{
    LookupLists lists;
    for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
        lists.load(row, TestDb::direct());
    return lists;
}

QString nameOf(qint64 id)
{
    const std::optional<TZaznam> z = readStoredRecord(TestDb::direct(), id);
    return z ? recordScanName(*z, storedLists()) : QString();
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList scanFiles(const CatalogueFolder &folder)
{
    QStringList files = QDir(folder.scanDir()).entryList(QDir::Files);
    files.sort();
    return files;
}

void choose(QComboBox *c, const QString &text)
{
    const int i = c->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    c->setCurrentIndex(i);
    emit c->activated(i);
}

// The records of a test with the bytes of their pictures as stored.
struct Catalogue {
    QMap<qint64, QByteArray> full, thumb;   // by record id

    qint64 add(const TZaznam &z, QColor colour)
    {
        const qint64 id = TestDb::addRecord(z);
        const QString name = nameOf(id);
        const QString fullPath = ScanFiles::fullPath(name), thumbPath = ScanFiles::thumbPath(name);
        if (!QFileInfo::exists(fullPath)) {
            writeTestJpeg(fullPath, 40, 30, colour);
            writeTestJpeg(thumbPath, 40, 30, colour, 1);
        }
        full[id] = bytesOf(fullPath);
        thumb[id] = bytesOf(thumbPath);
        return id;
    }
    // Every record finds its own pictures under its scan name; "" when so.
    QString faults() const
    {
        QStringList out;
        for (auto it = full.cbegin(); it != full.cend(); ++it) {
            const QString name = nameOf(it.key());
            if (bytesOf(ScanFiles::fullPath(name)) != it.value() || bytesOf(ScanFiles::thumbPath(name)) != thumb[it.key()])
                out << QStringLiteral("record %1 lacks its pictures under %2").arg(it.key()).arg(name);
        }
        return out.join(QStringLiteral("; "));
    }
    // The picture files of all records' names, sorted.
    QStringList expectedFiles() const
    {
        QSet<QString> files;
        for (qint64 id : full.keys()) {
            const QString name = nameOf(id);
            files << name + QStringLiteral(".jpg") << QStringLiteral("mini_") + name + QStringLiteral(".jpg");
        }
        QStringList out(files.begin(), files.end());
        out.sort();
        return out;
    }
};

TZaznam withCode(TZaznam z, int code)
{
    z.labelKod = static_cast<int16_t>(code);
    return z;
}
}

class TestLookupPictures : public QObject {
    Q_OBJECT
    std::unique_ptr<ScriptedDialogsScope> d;
    ScriptedDialogs &dlg() { return **d; }

    // An editor in edit mode showing `shown`, with ✎ pressed on `row` after
    // choosing `value` there, and `typed` confirmed with ✔.
    void renameInEditor(const TZaznam &shown, int row, const QString &value, const QString &typed)
    {
        TFormNovyZaznam e;
        e.LZAZNAM = shown;
        e.Refresh();
        e.MenuItem1_2->trigger();
        dlg().clear();
        choose(e.combo(row), value);
        e.editButton(row)->click();
        e.entryBox(row)->setText(typed);
        e.okButton(row)->click();
    }

private slots:
    void initTestCase()
    {
        TestDb::prepare();
        Database::main().open(TestDb::settings());
        Clock::setSource([] { return kNow; });
    }
    void init()
    {
        TestDb::reset();
        TestDb::addExampleLookups();
        d = std::make_unique<ScriptedDialogsScope>();
    }
    void cleanup() { d.reset(); }

    // Records: Zenit "a", "b", Zenit "d" with a code (not in its name,
    // Zenit has no codes), Monster "c" with the code NG01; with `twin`
    // also a second brand entry "Zenit" (id 5) and a record of it with
    // the same data as "a", so sharing a's scan name and pictures.
    void rename_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("twin");
        QTest::addColumn<QStringList>("moved");   // osobní ID of the records whose names change
        QTest::newRow("brand of three records") << int(RowZnacky) << "Zenit"
                                                << "Zenith" << false << QStringList{"a", "b", "d"};
        QTest::newRow("size written twice in the name") << int(RowVelikosti) << "500"
                                                        << "330" << false << QStringList{"c"};
        QTest::newRow("production written twice") << int(RowVyroba) << "P1"
                                                  << "P 1" << false << QStringList{"a", "b", "d"};
        QTest::newRow("code only where the brand has codes") << int(RowKody) << "NG01"
                                                             << "NG02" << false << QStringList{"c"};
        QTest::newRow("old name kept by a record of a twin entry") << int(RowZnacky) << "Zenit"
                                                                   << "Zenith" << true << QStringList{"a", "b", "d"};
    }
    void rename()
    {
        QFETCH(int, row);
        QFETCH(QString, value);
        QFETCH(QString, typed);
        QFETCH(bool, twin);
        QFETCH(QStringList, moved);
        CatalogueFolder folder;
        Catalogue cat;
        QMap<QString, qint64> ids;
        ids["a"] = cat.add(TestDb::sampleRecord(2, "a"), Qt::red);
        ids["b"] = cat.add(TestDb::sampleRecord(2, "b"), Qt::green);
        ids["d"] = cat.add(withCode(TestDb::sampleRecord(2, "d"), 1), Qt::blue);
        ids["c"] = cat.add(withCode(TestDb::sampleRecord(1, "c"), 1), Qt::yellow);
        qint64 twinId = 0;
        if (twin) {
            TestDb::addLookup("znacky", 5, "Zenit");
            TZaznam t = TestDb::sampleRecord(2, "a");
            t.znacka = 5;
            twinId = cat.add(t, Qt::black);
            QCOMPARE(nameOf(twinId), nameOf(ids["a"]));
        }
        QMap<qint64, QString> before;
        for (qint64 id : cat.full.keys())
            before[id] = nameOf(id);

        renameInEditor(*readStoredRecord(TestDb::direct(), ids["c"]), row, value, typed);

        QCOMPARE(dlg().messages, QStringList());
        QVERIFY(storedLists().indexOfText(row, typed) >= 0);
        for (auto it = ids.cbegin(); it != ids.cend(); ++it)
            QCOMPARE(nameOf(it.value()) != before[it.value()], moved.contains(it.key()));
        const QString faults = cat.faults();
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
        // The old files went with their records, unless the twin still names them.
        QCOMPARE(scanFiles(folder), cat.expectedFiles());
        if (twin)
            QCOMPARE(nameOf(twinId), before[twinId]);
    }

    // A rename while a record that uses the value is open for editing: the
    // editor follows its pictures to their new name, so that saving the
    // record afterwards moves them on instead of losing them.
    void renameWhileEditing()
    {
        CatalogueFolder folder;
        Catalogue cat;
        const qint64 a = cat.add(TestDb::sampleRecord(2, "a"), Qt::red);
        TFormNovyZaznam e;
        e.prepareUpdate(*readStoredRecord(TestDb::direct(), a));
        e.takeStoredScan();
        e.MenuItem1_2->trigger();
        e.editButton(RowZnacky)->click();
        e.entryBox(RowZnacky)->setText("Zenith");
        e.okButton(RowZnacky)->click();
        QCOMPARE(e.OLDFILENAME, nameOf(a));
        dlg().clear();
        e.EditSarze->setText("L1");
        e.PostBtn->click();
        QCOMPARE(dlg().messages, QStringList{QStringLiteral("✔ ZÁZNAM BYL ÚSPĚŠNĚ UPRAVEN ✔")});
        QVERIFY(nameOf(a).contains("_L1_"));
        const QString faults = cat.faults();
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
        QCOMPARE(scanFiles(folder), cat.expectedFiles());
    }

    // Another collector saves while a brand is renamed. A can of the brand
    // stored after the rename has made its files but before it renames the
    // value moves with the others (the rename plans again); an edit whose
    // files are made when the rename comes is refused, because the name it
    // spelled no longer names its pictures, and so is a new can. Afterwards
    // every can has its pictures under its name.
    void renameCrossedBySave()
    {
        CatalogueFolder folder;
        Catalogue cat;
        const qint64 a = cat.add(TestDb::sampleRecord(2, "a"), Qt::red);
        const qint64 b = cat.add(TestDb::sampleRecord(2, "b"), Qt::green);
        auto reset = qScopeGuard([] { ScanStore::saveStepHookForTests = nullptr; });
        // At the first step "pictures ready" (of the rename, then of the edit).
        static std::function<void()> cross;
        ScanStore::saveStepHookForTests = [](const char *step) {
            if (QByteArray(step) == "pictures ready" && cross)
                std::exchange(cross, nullptr)();
        };

        cross = [&] { cat.add(TestDb::sampleRecord(2, "n"), Qt::blue); };
        renameInEditor(*readStoredRecord(TestDb::direct(), a), RowZnacky, "Zenit", "Zenith");
        QCOMPARE(dlg().messages, QStringList());
        QVERIFY(!cross);
        QVERIFY(nameOf(a).startsWith("Zenith"));
        QString faults = cat.faults();
        QVERIFY2(faults.isEmpty(), qPrintable(faults));

        TFormNovyZaznam e;
        e.prepareUpdate(*readStoredRecord(TestDb::direct(), b));
        e.takeStoredScan();
        e.EditSarze->setText("L2");
        cross = [] { renameLookupValueWithPictures(TestDb::direct(), RowZnacky, 2, QStringLiteral("Zenit 2")); };
        dlg().clear();
        e.PostBtn->click();
        QVERIFY(!cross);
        QVERIFY2(!dlg().messages.contains(QStringLiteral("✔ ZÁZNAM BYL ÚSPĚŠNĚ UPRAVEN ✔")),
                 qPrintable(dlg().messages.join('|')));
        QVERIFY(nameOf(b).startsWith("Zenit 2") && !nameOf(b).contains("_L2_"));
        faults = cat.faults();
        QVERIFY2(faults.isEmpty(), qPrintable(faults));

        // A new can of the brand, its pictures written when the rename comes.
        const int records = TestDb::direct().scalar("SELECT COUNT(*) FROM zaznamy").toInt();
        TFormNovyZaznam n;
        n.LZAZNAM = TestDb::sampleRecord(2, "k");
        n.Refresh();
        dlg().pictures << writeTestJpeg(folder.path() + "/k.jpg");
        n.OpenFileBtn->click();
        cross = [] { renameLookupValueWithPictures(TestDb::direct(), RowZnacky, 2, QStringLiteral("Zenit 3")); };
        dlg().clear();
        n.PostBtn->click();
        QVERIFY(!cross);
        QVERIFY2(!dlg().messages.contains(QStringLiteral("✔ ZÁZNAM BYL ÚSPĚŠNĚ KATALOGIZOVÁN A VLOŽEN DO DATABÁZE ✔")),
                 qPrintable(dlg().messages.join('|')));
        QCOMPARE(TestDb::direct().scalar("SELECT COUNT(*) FROM zaznamy").toInt(), records);
        faults = cat.faults();
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

    // Two collectors renaming the same value at once: the rename that comes
    // second renames what the first one left (its files moved from the
    // first one's names), never the text it read before; every can keeps
    // its pictures and the value ends with the second name.
    void renameCrossedByRename()
    {
        CatalogueFolder folder;
        Catalogue cat;
        const qint64 a = cat.add(TestDb::sampleRecord(2, "a"), Qt::red);
        cat.add(TestDb::sampleRecord(2, "b"), Qt::green);
        auto reset = qScopeGuard([] { ScanStore::saveStepHookForTests = nullptr; });
        // The other rename runs whole once this one has planned (at the
        // first "rename planned": this rename's).
        static std::function<void()> cross;
        ScanStore::saveStepHookForTests = [](const char *step) {
            if (QByteArray(step) == "rename planned" && cross)
                std::exchange(cross, nullptr)();
        };
        cross = [] { renameLookupValueWithPictures(TestDb::direct(), RowZnacky, 2, QStringLiteral("Zenit 1")); };
        Database second;
        second.open(TestDb::settings());
        renameLookupValueWithPictures(second, RowZnacky, 2, QStringLiteral("Zenit 2"));
        QVERIFY(!cross);
        QCOMPARE(TestDb::direct().scalar("SELECT znacka FROM znacky WHERE ID=2").toString(), QStringLiteral("Zenit 2"));
        QVERIFY2(nameOf(a).startsWith("Zenit 2"), qPrintable(nameOf(a)));
        const QString faults = cat.faults();
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

    // A pair of pictures under the name a record is about to get that no
    // record has (a killed import leaves such a pair) is nobody's: it goes
    // aside into scan/nepouzite with its bytes, and the record keeps its own
    // pictures. Under a rename of a brand and under an update in the editor
    // that renames; a name taken in scan/nepouzite gets " (2)". A second
    // name that a killed rename gave the record's own files stays.
    void strayFilesAtNewName_data()
    {
        QTest::addColumn<bool>("update");     // the editor's update, else a rename of the brand
        QTest::addColumn<QString>("stray");   // "picture", "taken" (its names taken in nepouzite), "link"
        QTest::addColumn<QStringList>("setAside");
        const QStringList pair{"%1.jpg", "mini_%1.jpg"};
        QTest::newRow("rename") << false << "picture" << pair;
        QTest::newRow("rename, names taken in nepouzite") << false << "taken" << QStringList{"%1 (2).jpg", "mini_%1 (2).jpg"};
        QTest::newRow("rename, the record's own files linked") << false << "link" << QStringList();
        QTest::newRow("update") << true << "picture" << pair;
    }
    void strayFilesAtNewName()
    {
        QFETCH(bool, update);
        QFETCH(QString, stray);
        QFETCH(QStringList, setAside);
        CatalogueFolder folder;
        Catalogue cat;
        const qint64 other = cat.add(TestDb::sampleRecord(1, "c"), Qt::yellow);
        const qint64 a = cat.add(TestDb::sampleRecord(2, "a"), Qt::red);
        TZaznam after = *readStoredRecord(TestDb::direct(), a);
        LookupLists lists = storedLists();
        if (update)
            after.sarze = "L1";
        else
            lists.LZNACKY[lists.indexOfId(RowZnacky, 2)].info = "Zenith";
        const QString newName = recordScanName(after, lists);
        const QString unused = folder.scanDir() + QStringLiteral("/nepouzite/");
        if (stray == "link") {
            QCOMPARE(::link(QFile::encodeName(ScanFiles::fullPath(nameOf(a))).constData(),
                            QFile::encodeName(ScanFiles::fullPath(newName)).constData()),
                     0);
            QCOMPARE(::link(QFile::encodeName(ScanFiles::thumbPath(nameOf(a))).constData(),
                            QFile::encodeName(ScanFiles::thumbPath(newName)).constData()),
                     0);
        } else {
            writeTestJpeg(ScanFiles::fullPath(newName), 40, 30, Qt::green);
            writeTestJpeg(ScanFiles::thumbPath(newName), 40, 30, Qt::green, 1);
            if (stray == "taken") {
                QVERIFY(QDir().mkpath(unused));
                QVERIFY(QFile::copy(ScanFiles::fullPath(nameOf(other)), unused + newName + ".jpg"));
                QVERIFY(QFile::copy(ScanFiles::thumbPath(nameOf(other)), unused + "mini_" + newName + ".jpg"));
            }
        }
        const QByteArray strayFull = bytesOf(ScanFiles::fullPath(newName));
        const QByteArray strayThumb = bytesOf(ScanFiles::thumbPath(newName));

        if (update) {
            TFormNovyZaznam e;
            e.prepareUpdate(*readStoredRecord(TestDb::direct(), a));
            e.takeStoredScan();
            dlg().clear();
            e.EditSarze->setText("L1");
            e.PostBtn->click();
            QCOMPARE(dlg().messages, QStringList{QStringLiteral("✔ ZÁZNAM BYL ÚSPĚŠNĚ UPRAVEN ✔")});
        } else {
            renameInEditor(*readStoredRecord(TestDb::direct(), other), RowZnacky, "Zenit", "Zenith");
            QCOMPARE(dlg().messages, QStringList());
        }

        QCOMPARE(nameOf(a), newName);
        const QString faults = cat.faults();
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
        QCOMPARE(scanFiles(folder), cat.expectedFiles());
        QStringList expected;
        for (const QString &f : setAside)
            expected << f.arg(newName);
        if (stray == "taken")
            expected << newName + ".jpg"
                     << "mini_" + newName + ".jpg";
        expected.sort();
        QStringList inUnused = QDir(unused).entryList(QDir::Files);
        inUnused.sort();
        QCOMPARE(inUnused, expected);
        if (!setAside.isEmpty()) {
            QCOMPARE(bytesOf(unused + setAside[0].arg(newName)), strayFull);
            QCOMPARE(bytesOf(unused + setAside[1].arg(newName)), strayThumb);
        }
    }

    // Refused or failed renames change nothing: the lookup text, the names
    // and every file stay as they were; the message names the record
    // concerned, or says that the database failed.
    void renameRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("another record's name")
            << "collision"
            << QStringLiteral("Hodnotu nelze přejmenovat: záznam „Zenit_X, Lime, 250 ml, osobní ID b“ by pak měl stejný "
                              "název scanu jako záznam „Zenit, X_Mango, 250 ml, osobní ID b“, a jeden z nich by přišel "
                              "o své obrázky. Nejdříve jeden z těch záznamů upravte.");
        QTest::newRow("name too long")
            << "long"
            << QStringLiteral("Hodnotu nelze přejmenovat: název scanu záznamu „Zenit, Mango, 250 ml, osobní ID b“ by "
                              "byl příliš dlouhý (%1 bajtů, nejvýše %2). Zkraťte nejdříve texty tohoto záznamu.")
                   .arg(ScanStore::kNameMaxBytes + 1)
                   .arg(ScanStore::kNameMaxBytes);
        QTest::newRow("a name another record leaves")
            << "chain"
            << QStringLiteral("Hodnotu nelze přejmenovat: záznam „Zenit, 250 ml, osobní ID b“ by pak měl název scanu, "
                              "pod kterým jsou teď obrázky záznamu „Zenit, Mango, 250 ml, osobní ID b“, a jeden z nich "
                              "by přišel o své obrázky. Nejdříve jeden z těch záznamů upravte.");
        QTest::newRow("a file cannot be made") << "blocked" << kFileMessage;
        // The new files are made, then the lookup row's rename fails: the
        // files made are taken back.
        QTest::newRow("the server refuses the row's rename") << "refused" << kDbMessage;
        QTest::newRow("the connection is lost at the row's rename") << "lost" << kDbMessage;
    }
    void renameRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        CatalogueFolder folder;
        Catalogue cat;
        int row = RowZnacky;
        QString value = "Zenit", typed = "Zenith";
        qint64 shown = cat.add(TestDb::sampleRecord(1, "c"), Qt::yellow);
        if (kind == "collision") {
            // Zenit + "X_Mango" and "Zenit_X" + "Mango" spell the same name;
            // renaming "Lime" to "Mango" would give the second record the
            // first one's name.
            TestDb::direct().exec("DELETE FROM varianty WHERE ID=2");
            TestDb::addLookup("varianty", 3, "X_Mango");
            TestDb::addLookup("varianty", 4, "Lime");
            TestDb::addLookup("znacky", 3, "Zenit_X");
            TZaznam first = TestDb::sampleRecord(2, "b");
            first.varianta = 3;
            TZaznam second = first;
            second.znacka = 3;
            second.varianta = 4;
            cat.add(first, Qt::red);
            shown = cat.add(second, Qt::green);
            row = RowVarianty;
            value = "Lime";
            typed = "Mango";
        } else if (kind == "chain") {
            // Without a variant "Zenit_Mango" spells what "Zenit" with the
            // variant "Mango" spells now: renaming "Zenit" to "Zenit_Mango"
            // moves the second record away from its name and the first one
            // onto it.
            TZaznam bare = TestDb::sampleRecord(2, "b");
            bare.varianta = -1;
            cat.add(TestDb::sampleRecord(2, "b"), Qt::red);
            cat.add(bare, Qt::green);
            typed = "Zenit_Mango";
        } else if (kind == "long") {
            TZaznam z = TestDb::sampleRecord(2, "b");
            z.poznamka = QString();
            const int room = ScanStore::kNameMaxBytes - int(recordScanName(z, storedLists()).toUtf8().size());
            z.poznamka = QString(room, QLatin1Char('n'));   // exactly as long as a name may be
            cat.add(z, Qt::red);
            cat.add(TestDb::sampleRecord(2, "a"), Qt::green);
            typed = "Zenitt";
        } else if (kind == "refused" || kind == "lost") {
            cat.add(TestDb::sampleRecord(2, "a"), Qt::red);
            cat.add(TestDb::sampleRecord(2, "b"), Qt::green);
            TestDb::direct().exec(QStringLiteral("CREATE TRIGGER vz_rename_fails BEFORE UPDATE ON znacky FOR EACH ROW ")
                                  + (kind == "refused" ? QStringLiteral("SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'nelze'")
                                                       : QStringLiteral("KILL CONNECTION CONNECTION_ID()")));
        } else {
            cat.add(TestDb::sampleRecord(2, "a"), Qt::red);
            const qint64 b = cat.add(TestDb::sampleRecord(2, "b"), Qt::green);
            // Something that is not a picture lies where b's new thumbnail goes.
            TZaznam renamed = *readStoredRecord(TestDb::direct(), b);
            LookupLists lists = storedLists();
            lists.LZNACKY[lists.indexOfId(RowZnacky, 2)].info = typed;
            QVERIFY(QDir(folder.scanDir()).mkdir(QFileInfo(ScanFiles::thumbPath(recordScanName(renamed, lists))).fileName()));
        }
        const QStringList filesBefore = scanFiles(folder);
        const auto dropTrigger =
            qScopeGuard([] { TestDb::direct().exec(QStringLiteral("DROP TRIGGER IF EXISTS vz_rename_fails")); });

        renameInEditor(*readStoredRecord(TestDb::direct(), shown), row, value, typed);

        QCOMPARE(dlg().messages, QStringList{message});
        QVERIFY(storedLists().indexOfText(row, value) >= 0);
        QVERIFY(storedLists().indexOfText(row, typed) < 0);
        QCOMPARE(scanFiles(folder), filesBefore);
        const QString faults = cat.faults();
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

    // A value that records' scan names hold is not deleted: the message
    // says how many records use it. A value nobody uses goes as before.
    void deleteUsed_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("brand of three") << int(RowZnacky) << "Zenit"
                                        << "Hodnotu „Zenit“ nelze smazat: používají ji 3 záznamy. Nejdříve u těch "
                                           "záznamů vyberte jinou hodnotu."
                                        << false;
        QTest::newRow("size of one") << int(RowVelikosti) << "500"
                                     << "Hodnotu „500“ nelze smazat: používá ji 1 záznam. Nejdříve u toho záznamu "
                                        "vyberte jinou hodnotu."
                                     << false;
        QTest::newRow("code counted where its brand has codes") << int(RowKody) << "NG01"
                                                                << "Hodnotu „NG01“ nelze smazat: používá ji 1 záznam. "
                                                                   "Nejdříve u toho záznamu vyberte jinou hodnotu."
                                                                << false;
        QTest::newRow("unused brand") << int(RowZnacky) << "Burn"
                                      << "Značka odstraněna." << true;
    }
    void deleteUsed()
    {
        QFETCH(int, row);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QFETCH(bool, deleted);
        CatalogueFolder folder;
        Catalogue cat;
        TestDb::addLookup("znacky", 3, "Burn");
        cat.add(TestDb::sampleRecord(2, "a"), Qt::red);
        cat.add(TestDb::sampleRecord(2, "b"), Qt::green);
        cat.add(withCode(TestDb::sampleRecord(2, "d"), 1), Qt::blue);
        const qint64 c = cat.add(withCode(TestDb::sampleRecord(1, "c"), 1), Qt::yellow);
        const QStringList filesBefore = scanFiles(folder);

        TFormNovyZaznam e;
        e.LZAZNAM = *readStoredRecord(TestDb::direct(), c);
        e.Refresh();
        e.MenuItem1_2->trigger();
        dlg().clear();
        choose(e.combo(row), value);
        dlg().answers << true;
        e.deleteButton(row)->click();

        QCOMPARE(dlg().messages, QStringList{message});
        QCOMPARE(dlg().confirmations.size(), deleted ? 1 : 0);   // a used value is refused before the question
        QCOMPARE(storedLists().indexOfText(row, value) < 0, deleted);
        QCOMPARE(scanFiles(folder), filesBefore);
        const QString faults = cat.faults();
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }
};

QTEST_MAIN(TestLookupPictures)
#include "test_lookuppictures.moc"
