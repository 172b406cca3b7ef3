// Saving a record from the editor on a real catalogue with real picture
// files: loading the scan, the insert and the update with their picture
// files, refusals, shared pictures, failures that must leave the catalogue
// as it was, and the question whether another record still has a scan name.
#include "records/clock.h"
#include "pictures/scanowners.h"
#include "pictures/scanstore.h"
#include "editor/formnovyzaznam.h"
#include "tests/uifixture.h"
#include "widgets/radiogroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlRecord>

namespace {
const QDateTime kNow = QDateTime(QDate(2024, 6, 15), QTime(10, 30));
const QString kMandatory = QStringLiteral("Nezadal jsi některý z povinných údajů, úpravy NEBUDOU uloženy!");
const QString kInserted = QStringLiteral("✔ ZÁZNAM BYL ÚSPĚŠNĚ KATALOGIZOVÁN A VLOŽEN DO DATABÁZE ✔");
const QString kUpdated = QStringLiteral("✔ ZÁZNAM BYL ÚSPĚŠNĚ UPRAVEN ✔");
const QString kDbMessage = QStringLiteral("Nepodařilo se spojit s databází");
const QString kFileMessage = QStringLiteral("Nepodařilo se uložit soubor!");

QDateTime day(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}


// A stored Zenit record (lookup ids 2) with no code.
TZaznam zenit(const QString &osobniID = QStringLiteral("b"))
{
    TZaznam z = TestDb::sampleRecord(2, osobniID);
    z.datvzn = day(2020, 1, 1);
    return z;
}

QList<QVariantMap> rows()
{
    QList<QVariantMap> out;
    TestDb::direct().forEachRow("SELECT * FROM zaznamy ORDER BY id", {}, [&](const QSqlQuery &q) {
        QVariantMap m;
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i)
            m.insert(r.fieldName(i), q.value(i));
        out << m;
    });
    return out;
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

// The two picture files of each name, in directory order.
QStringList pairsOf(const QStringList &names)
{
    QStringList out;
    for (const QString &n : names)
        out << n + ".jpg"
            << "mini_" + n + ".jpg";
    out.sort();
    return out;
}

QSize pictureSize(const QString &path)
{
    QImageReader r(path);
    return r.format() == "jpeg" ? r.size() : QSize();
}

void choose(QComboBox *c, const QString &text)
{
    const int i = c->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    c->setCurrentIndex(i);
    emit c->activated(i);
}

// Two records whose data differ but whose texts, split differently by "_"
// inside them, give one scan name. Adds the lookup values they need.
struct ResplitPair {
    TZaznam stored;       // already in the catalogue
    TZaznam other;        // the second can
    QStringList labels;   // the fields in which they differ
};
ResplitPair resplitPair(const QString &kind, bool addLookups = true)
{
    if (addLookups) {
        TestDb::addLookup("znacky", 3, "Zenit_Ultra");
        TestDb::addLookup("varianty", 3, "White");
        TestDb::addLookup("varianty", 4, "Ultra_White");
    }
    TZaznam a = TestDb::sampleRecord(2, "b");
    a.datvzn = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
    TZaznam b = a;
    QStringList labels;
    if (kind == "brandVariant") {
        a.znacka = 3;
        a.varianta = 3;   // Zenit_Ultra + White
        b.varianta = 4;   // Zenit + Ultra_White
        labels = QStringList{"Značka", "Varianta"};
    } else if (kind == "batchNote") {
        a.sarze = "L1_2";
        a.poznamka = "x";
        b.sarze = "L1";
        b.poznamka = "2_x";
        labels = QStringList{"Šarže", "Poznámka"};
    } else if (kind == "shelf") {
        a.lokace = b.lokace = 1;
        a.regal = "A_B";
        a.radek = "C";
        b.regal = "A";
        b.radek = "B_C";
        labels = QStringList{"Regál", "Řádek"};
    } else if (kind == "box") {
        a.lokace = b.lokace = 2;
        a.boxID = "B_2";
        a.boxPozice = "17";
        b.boxID = "B";
        b.boxPozice = "2_17";
        labels = QStringList{"Box ID", "Pozice v boxu"};
    }
    return {a, b, labels};
}

// Changes the table so that every statement writing a record fails, for as
// long as the object lives.
struct BrokenRecordTable {
    BrokenRecordTable() { TestDb::direct().exec("ALTER TABLE zaznamy CHANGE boxPozice boxPoziceX VARCHAR(10) NOT NULL"); }
    ~BrokenRecordTable() { TestDb::direct().exec("ALTER TABLE zaznamy CHANGE boxPoziceX boxPozice VARCHAR(10) NOT NULL"); }
};
}

class TestSaving : public QObject {
    Q_OBJECT
    std::unique_ptr<ScriptedDialogsScope> d;
    ScriptedDialogs &dlg() { return **d; }

    // A new editor with a Zenit can filled in and its scan loaded.
    std::unique_ptr<TFormNovyZaznam> newZenit(const QString &picture)
    {
        auto e = std::make_unique<TFormNovyZaznam>();
        choose(e->DBLookupComboBox1, "Zenit");
        choose(e->DBLookupComboBox2, "250");
        choose(e->DBLookupComboBox3, "Mango");
        choose(e->DBLookupComboBox4, "PL");
        choose(e->DBLookupComboBox6, "folie");
        choose(e->DBLookupComboBox7, "P1");
        e->EditosobniID->setText("b");
        if (!picture.isEmpty()) {
            dlg().pictures << picture;
            e->OpenFileBtn->click();
        }
        return e;
    }

    // Opens an editor on a stored record the way the main window does for an update.
    std::unique_ptr<TFormNovyZaznam> openForUpdate(qint64 id)
    {
        const std::optional<TZaznam> z = readStoredRecord(TestDb::direct(), id);
        if (!z)
            return nullptr;
        auto e = std::make_unique<TFormNovyZaznam>();
        e->prepareUpdate(*z);
        e->takeStoredScan();
        return e;
    }

    // Stores a record with its two picture files; returns its id and scan name.
    std::pair<qint64, QString> storeWithPictures(const TZaznam &z, const CatalogueFolder &folder, QColor colour = Qt::blue)
    {
        const qint64 id = TestDb::addRecord(z);
        LookupLists lists;
        for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
            lists.load(row, TestDb::direct());
        const QString name = recordScanName(z, lists);
        writeTestJpeg(folder.scanDir() + "/" + name + ".jpg", 64, 48, colour);
        writeTestJpeg(folder.scanDir() + "/mini_" + name + ".jpg", 64, 48, colour, 1);
        return {id, name};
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

    // ---------------------------------------------------------------- loading the scan

    void loadScan()
    {
        CatalogueFolder folder;
        const QString first = writeTestJpeg(folder.path() + "/first scan.jpg", 1600, 1200, Qt::green);
        const QString second = writeTestJpeg(folder.path() + "/second.jpg", 30, 20, Qt::red);
        TFormNovyZaznam e;

        e.OpenFileBtn->click();   // cancelled, nothing chosen before
        QCOMPARE(dlg().messages, QStringList{"Nevybral jsi žádný soubor!"});
        QVERIFY(!e.NACTENYOBRAZEK);
        QVERIFY(e.Image1->isHidden());

        dlg().clear();
        dlg().pictures << first;
        e.OpenFileBtn->click();
        QVERIFY(dlg().messages.isEmpty());
        QVERIFY(e.NACTENYOBRAZEK);
        QCOMPARE(e.CELEFILENAME, first);
        QCOMPARE(e.FILENAME, QStringLiteral("first scan.jpg"));
        QVERIFY(!e.Image1->isHidden());
        // Decoded at the size of the box, not at full size.
        QVERIFY(e.Image1->pixmap().width() <= 180 && e.Image1->pixmap().height() <= 100);

        e.OpenFileBtn->click();   // cancelled: the earlier picture stays
        QVERIFY(dlg().messages.isEmpty());
        QCOMPARE(e.CELEFILENAME, first);
        QVERIFY(e.NACTENYOBRAZEK);

        QFile junk(folder.path() + "/junk.jpg");
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a picture");
        junk.close();
        dlg().pictures << junk.fileName();
        e.OpenFileBtn->click();   // unreadable: the earlier one stays
        QCOMPARE(dlg().messages, QStringList{"Nevybral jsi žádný soubor!"});
        QCOMPARE(e.CELEFILENAME, first);

        dlg().pictures << second;
        e.OpenFileBtn->click();
        QCOMPARE(e.CELEFILENAME, second);
        QCOMPARE(e.FILENAME, QStringLiteral("second.jpg"));
    }

    // ---------------------------------------------------------------- insert

    void insertPlain()
    {
        CatalogueFolder folder;
        const QString source = writeTestJpeg(folder.path() + "/can.jpg", 120, 80, QColor(200, 30, 30));
        auto e = newZenit(source);
        e->EditosobniID->setText("   ");   // blanks count as filled
        e->EditSarze->setText("  L1  ");
        e->Poznamka->setPlainText(" dárek ");
        e->DatvznCheckbox->setChecked(true);   // not in the time statistics
        e->AddBtn8->click();                   // picker shown, no date chosen
        e->PostBtn->click();
        QCOMPARE(dlg().messages, QStringList{kInserted});

        const QList<QVariantMap> r = rows();
        QCOMPARE(r.size(), 1);
        const QVariantMap &row = r.first();
        QCOMPARE(row["znacka"].toInt(), 2);
        QCOMPARE(row["velikost"].toInt(), 2);
        QCOMPARE(row["varianta"].toInt(), 2);
        QCOMPARE(row["jazyk"].toInt(), 2);
        QCOMPARE(row["potisk"].toInt(), 2);
        QCOMPARE(row["vyroba"].toInt(), 2);
        QVERIFY(row["kod"].isNull());
        QCOMPARE(row["osobniID"], QVariant(QString("")));
        QVERIFY(!row["osobniID"].isNull());
        QCOMPARE(row["sarze"].toString(), QStringLiteral("L1"));
        QCOMPARE(row["poznamka"].toString(), QStringLiteral("dárek"));
        QVERIFY(row["datvyr"].isNull());
        QVERIFY(row["datspo"].isNull());
        QVERIFY(row["datvzn"].isNull());
        QCOMPARE(row["energy"].toInt(), 1);
        QCOMPARE(row["otevreny"].toInt(), 1);
        QCOMPARE(row["regal"], QVariant(QString("")));

        const QString name = "Zenit_Mango-250-PL--P1_250_PL_P1_folie__L1_dárek___1_0_0__0_1_0_____";
        QCOMPARE(e->FILENAME, name);
        QCOMPARE(e->ULOZENEFILENAME, name);
        QCOMPARE(scanFiles(folder), pairsOf({name}));
        QCOMPARE(bytesOf(ScanFiles::fullPath(name)), bytesOf(source));
        QCOMPARE(pictureSize(ScanFiles::thumbPath(name)), QSize(120, 80));
        QVERIFY(bytesOf(ScanFiles::thumbPath(name)).size() < bytesOf(source).size());
        QCOMPARE(e->STATUSRADKU, TFormNovyZaznam::RecordMode::Insert);
    }

    void insertWithCodeAndDates()
    {
        CatalogueFolder folder;
        QImage png(50, 40, QImage::Format_ARGB32);
        png.fill(QColor(0, 0, 255, 128));
        const QString source = folder.path() + "/can.png";
        QVERIFY(png.save(source, "PNG"));

        TFormNovyZaznam e;
        choose(e.DBLookupComboBox1, "Monster");
        choose(e.DBLookupComboBox2, "500");
        choose(e.DBLookupComboBox3, "Ultra");
        choose(e.DBLookupComboBox4, "CZ");
        choose(e.DBLookupComboBox6, "digital");
        choose(e.DBLookupComboBox7, "Ball");
        choose(e.DBLookupComboBox8, "NG01");
        e.EditosobniID->setText("a01");
        e.AddBtn8->click();
        e.DateTimePickerDatvyr->setDate(QDate(2018, 3, 14));
        e.LokaceRadio->setItemIndex(2);
        e.BoxIDEdit->setText(" B2 ");
        dlg().pictures << source;
        e.OpenFileBtn->click();
        e.PostBtn->click();
        QCOMPARE(dlg().messages, QStringList{kInserted});

        const QVariantMap row = rows().value(0);
        QCOMPARE(row["znacka"].toInt(), 1);
        QCOMPARE(row["kod"].toInt(), 1);
        QCOMPARE(row["datvyr"].toDate(), QDate(2018, 3, 14));
        QVERIFY(row["datspo"].isNull());
        QCOMPARE(row["datvzn"].toDate(), kNow.date());
        QCOMPARE(row["lokace"].toInt(), 2);
        QCOMPARE(row["boxID"].toString(), QStringLiteral("B2"));

        const QString name = "Monster_Ultra-500-CZ-a01-Ball_500_CZ_Ball_digital_NG01___14.03.2018__1_0_0__0_1_2____B2_";
        QCOMPARE(e.ULOZENEFILENAME, name);
        // Converted to JPEG at the same size.
        QCOMPARE(pictureSize(ScanFiles::fullPath(name)), QSize(50, 40));
        QCOMPARE(pictureSize(ScanFiles::thumbPath(name)), QSize(50, 40));
    }

    // ---------------------------------------------------------------- refusals

    void refused_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("label");   // the control the message names
        QTest::newRow("no scan loaded") << "noScan" << QStringList{kMandatory} << "";
        QTest::newRow("empty personal ID") << "noOsobniID" << QStringList{kMandatory} << "";
        QTest::newRow("no variant") << "noVariant" << QStringList{kMandatory} << "";
        QTest::newRow("special-code brand without code") << "noCode" << QStringList{"Nezadal jsi kód", kMandatory} << "";
        QTest::newRow("slash in the batch") << "slash" << QStringList{} << "Šarže";
        QTest::newRow("line break in the note") << "lineBreak" << QStringList{} << "Poznámka";
        QTest::newRow("note too long for a file name") << "longNote" << QStringList{} << "Poznámka";
    }
    void refused()
    {
        QFETCH(QString, what);
        QFETCH(QStringList, messages);
        QFETCH(QString, label);
        CatalogueFolder folder;
        const QString source = writeTestJpeg(folder.path() + "/can.jpg");
        auto e = newZenit(what == "noScan" ? QString() : source);
        if (what == "noOsobniID") {
            e->EditosobniID->clear();
        } else if (what == "noVariant") {
            e->DBLookupComboBox3->setCurrentIndex(-1);
        } else if (what == "noCode") {
            choose(e->DBLookupComboBox1, "Monster");
        } else if (what == "slash") {
            e->EditSarze->setText("L1/2");
        } else if (what == "lineBreak") {
            e->Poznamka->setPlainText("first\nsecond");
        } else if (what == "longNote") {
            e->Poznamka->setPlainText(QString(100, QChar(0x017E)));   // "ž" takes two bytes
        }
        e->PostBtn->click();
        if (!label.isEmpty()) {
            QCOMPARE(dlg().messages.size(), 1);
            QVERIFY2(dlg().messages.first().contains(QStringLiteral("„%1“").arg(label)), qPrintable(dlg().messages.first()));
        } else {
            QCOMPARE(dlg().messages, messages);
        }
        QVERIFY(rows().isEmpty());
        QVERIFY(scanFiles(folder).isEmpty());
        QVERIFY(e->ULOZENEFILENAME.isEmpty());
    }

    // ---------------------------------------------------------------- shared pictures

    void identicalRecordsShareFiles()
    {
        CatalogueFolder folder;
        const QString red = writeTestJpeg(folder.path() + "/red.jpg", 40, 30, Qt::red);
        const QString green = writeTestJpeg(folder.path() + "/green.jpg", 40, 30, Qt::green);
        auto first = newZenit(red);
        first->PostBtn->click();
        dlg().answers << true;   // a second piece of the same can, on purpose
        first->PostBtn->click();
        QCOMPARE(dlg().messages, QStringList({kInserted, kInserted}));
        QCOMPARE(rows().size(), 2);
        const QString name = first->ULOZENEFILENAME;
        QCOMPARE(scanFiles(folder).size(), 2);

        // A new editor with the same data and another picture: the stored
        // records keep their pictures.
        auto second = newZenit(green);
        second->PostBtn->click();
        QCOMPARE(rows().size(), 3);
        QCOMPARE(second->ULOZENEFILENAME, name);
        QCOMPARE(scanFiles(folder).size(), 2);
        QCOMPARE(bytesOf(ScanFiles::fullPath(name)), bytesOf(red));
    }

    // "Uložit" again after a new can was saved, with nothing changed, asks
    // before it adds another piece of the same can; a changed can is saved
    // without a question.
    void secondSaveOfNewCan_data()
    {
        QTest::addColumn<QString>("then");   // what happens before the second "Uložit"
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("files");
        QTest::newRow("nothing changed, No") << "" << QList<bool>{false} << 1 << 1 << 2;
        QTest::newRow("nothing changed, Yes: shares the pictures") << "" << QList<bool>{true} << 1 << 2 << 2;
        QTest::newRow("another personal id") << "c" << QList<bool>{} << 0 << 2 << 4;
    }
    void secondSaveOfNewCan()
    {
        QFETCH(QString, then);
        QFETCH(QList<bool>, answers);
        QFETCH(int, questions);
        QFETCH(int, records);
        QFETCH(int, files);
        CatalogueFolder folder;
        auto e = newZenit(writeTestJpeg(folder.path() + "/red.jpg", 40, 30, Qt::red));
        QSignalSpy saved(e.get(), &TFormNovyZaznam::recordSaved);
        QVERIFY(e->PostBtnClick());
        QCOMPARE(rows().size(), 1);
        dlg().clear();
        if (!then.isEmpty())
            e->EditosobniID->setText(then);
        dlg().answers = answers;
        e->PostBtn->click();
        QCOMPARE(dlg().confirmations.size(), questions);
        if (questions > 0)
            QCOMPARE(dlg().confirmations.first(),
                     QStringLiteral("Další kus plechovky|Tato plechovka už je v katalogu uložená.\n\n"
                                    "Přidat do sbírky další kus stejné plechovky?"));
        QCOMPARE(rows().size(), records);
        QCOMPARE(scanFiles(folder).size(), files);
        QCOMPARE(dlg().messages, records == 2 ? QStringList{kInserted} : QStringList());
        QCOMPARE(e->savedIds.size(), records);
        // Each stored piece was announced with its id, as the opener learns it.
        QList<qint64> announced;
        for (const QList<QVariant> &signal : saved)
            announced << signal.value(0).toLongLong();
        QCOMPARE(announced, e->savedRecordIds());
        // Closing asks nothing more: what the editor shows is saved.
        e->show();
        e->close();
        QCOMPARE(dlg().confirmations.size(), questions);
    }

    // Two cans whose texts give one scan name do not share pictures: the
    // save of the second is refused with the fields that differ, and the
    // first keeps its pictures. Records with identical data still share.
    void sameNameOtherData_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("update");
        for (const char *kind : {"brandVariant", "batchNote", "shelf", "box"}) {
            QTest::addRow("%s, insert", kind) << kind << false;
            QTest::addRow("%s, update", kind) << kind << true;
        }
    }
    void sameNameOtherData()
    {
        QFETCH(QString, kind);
        QFETCH(bool, update);
        CatalogueFolder folder;
        const ResplitPair pair = resplitPair(kind);
        const auto [storedId, name] = storeWithPictures(pair.stored, folder, Qt::red);
        const QByteArray storedPicture = bytesOf(ScanFiles::fullPath(name));

        std::unique_ptr<TFormNovyZaznam> e;
        if (update) {
            // A stored can whose name differs only by its top colour.
            TZaznam other = pair.other;
            other.barvatopu = "silver";
            const auto [otherId, otherName] = storeWithPictures(other, folder, Qt::green);
            Q_UNUSED(otherName);
            e = openForUpdate(otherId);
            e->BarvaTopuEdit->clear();
        } else {
            e = std::make_unique<TFormNovyZaznam>();
            e->LZAZNAM = pair.other;
            e->Refresh();
            dlg().pictures << writeTestJpeg(folder.path() + "/green.jpg", 40, 30, Qt::green);
            e->OpenFileBtn->click();
        }
        const QList<QVariantMap> before = rows();
        const QStringList filesBefore = scanFiles(folder);
        const QString savedBefore = e->ULOZENEFILENAME;
        e->PostBtn->click();

        QCOMPARE(e->FILENAME, name);
        QCOMPARE(dlg().messages.size(), 1);
        for (const QString &label : pair.labels)
            QVERIFY2(dlg().messages.first().contains(QStringLiteral("„%1“").arg(label)), qPrintable(dlg().messages.first()));
        QCOMPARE(rows(), before);
        QCOMPARE(scanFiles(folder), filesBefore);
        QCOMPARE(bytesOf(ScanFiles::fullPath(name)), storedPicture);
        QCOMPARE(e->ULOZENEFILENAME, savedBefore);
        Q_UNUSED(storedId);
    }

    // Records stored before names were checked may already share a name
    // with other data: an update of one copies the pictures, so the other
    // keeps them.
    void updateKeepsPicturesOfResplitRecord()
    {
        CatalogueFolder folder;
        const ResplitPair pair = resplitPair("brandVariant");
        const auto [a, name] = storeWithPictures(pair.stored, folder);
        TestDb::addRecord(pair.other);   // the same name, other data
        auto e = openForUpdate(a);
        e->EditSarze->setText("L2");
        e->PostBtn->click();
        QCOMPARE(dlg().messages, QStringList{kUpdated});
        QCOMPARE(scanFiles(folder), pairsOf({name, e->FILENAME}));
    }

    // ---------------------------------------------------------------- update

    void updateMovesFiles()
    {
        CatalogueFolder folder;
        const auto [id, oldName] = storeWithPictures(zenit(), folder);
        const QByteArray full = bytesOf(ScanFiles::fullPath(oldName));
        auto e = openForUpdate(id);
        QCOMPARE(e->FILENAME, oldName);
        QSignalSpy saved(e.get(), &TFormNovyZaznam::recordSaved);

        e->EditSarze->setText("L2");
        e->PostBtn->click();
        QCOMPARE(dlg().messages, QStringList{kUpdated});
        const QString second = e->FILENAME;
        QVERIFY(second != oldName && second.contains("_L2_"));
        QCOMPARE(e->ULOZENEFILENAME, second);
        QCOMPARE(e->OLDFILENAME, second);
        QCOMPARE(scanFiles(folder), pairsOf({second}));
        QCOMPARE(bytesOf(ScanFiles::fullPath(second)), full);
        QCOMPARE(rows().value(0)["sarze"].toString(), QStringLiteral("L2"));

        // Saving again with another change moves them again.
        choose(e->DBLookupComboBox3, "Ultra");
        e->PostBtn->click();
        const QString third = e->FILENAME;
        QVERIFY(third.startsWith("Zenit_Ultra-"));
        QCOMPARE(scanFiles(folder), pairsOf({third}));
        QCOMPARE(rows().value(0)["varianta"].toInt(), 1);
        QCOMPARE(rows().size(), 1);

        // No change: nothing moves, the row is written again.
        e->PostBtn->click();
        QCOMPARE(scanFiles(folder), pairsOf({third}));
        QCOMPARE(dlg().messages, QStringList({kUpdated, kUpdated, kUpdated}));
        QCOMPARE(saved.size(), 3);
        for (const QList<QVariant> &signal : saved)
            QCOMPARE(signal.value(0).toLongLong(), qint64(id));
    }

    void updateCopiesWhileOldNameIsUsed()
    {
        CatalogueFolder folder;
        const auto [a, oldName] = storeWithPictures(zenit(), folder);
        const qint64 b = TestDb::addRecord(zenit());   // the same can twice, one pair of files
        auto e = openForUpdate(a);
        e->EditSarze->setText("L2");
        e->PostBtn->click();
        QCOMPARE(dlg().messages, QStringList{kUpdated});
        const QString newName = e->FILENAME;
        // Copied: the other record keeps its pictures.
        QCOMPARE(scanFiles(folder), pairsOf({oldName, newName}));
        QCOMPARE(bytesOf(ScanFiles::fullPath(newName)), bytesOf(ScanFiles::fullPath(oldName)));

        // Now nobody else has the old name: the second record's update moves.
        auto f = openForUpdate(b);
        f->BarvaTopuEdit->setText("silver");
        f->PostBtn->click();
        const QString third = f->FILENAME;
        QCOMPARE(scanFiles(folder), pairsOf({newName, third}));
    }

    void updateDates()
    {
        CatalogueFolder folder;
        TZaznam z = zenit();
        z.datvyr = day(2019, 5, 1);
        z.datspo = day(2021, 5, 1);
        const auto [id, name] = storeWithPictures(z, folder);
        Q_UNUSED(name);
        auto e = openForUpdate(id);

        // Clearing the production date stores NULL; ticking the date-of-entry
        // box stores no date of entry.
        e->DatVyrDblClick();
        e->DatvznCheckbox->setChecked(true);
        e->PostBtn->click();
        QCOMPARE(dlg().messages, QStringList{kUpdated});
        QVariantMap row = rows().value(0);
        QVERIFY(row["datvyr"].isNull());
        QCOMPARE(row["datspo"].toDate(), QDate(2021, 5, 1));
        QVERIFY(row["datvzn"].isNull());

        // Unticking it stores today.
        e->DatvznCheckbox->setChecked(false);
        e->PostBtn->click();
        row = rows().value(0);
        QCOMPARE(row["datvzn"].toDate(), kNow.date());
        QVERIFY(row["datvyr"].isNull());

        // A record stored without a date of entry keeps NULL when nothing changes it.
        TestDb::direct().exec("UPDATE zaznamy SET datvzn=NULL");
        auto f = openForUpdate(id);
        QVERIFY(f->DatvznCheckbox->isChecked());
        f->EditSarze->setText("L9");
        f->PostBtn->click();
        QVERIFY(rows().value(0)["datvzn"].isNull());
        QCOMPARE(rows().value(0)["sarze"].toString(), QStringLiteral("L9"));
    }

    // While a stored record is edited no other scan can be loaded, by the
    // buttons or by the menu: a picture that would not be stored is never
    // taken.
    void updateLoadsNoOtherScan()
    {
        CatalogueFolder folder;
        const auto [id, name] = storeWithPictures(zenit(), folder, Qt::blue);
        const QByteArray stored = bytesOf(ScanFiles::fullPath(name));
        auto e = openForUpdate(id);
        QVERIFY(!e->MenuItem1_1->isEnabled());
        const QString other = writeTestJpeg(folder.path() + "/" + name + ".jpg", 40, 30, Qt::red);
        dlg().pictures << other << other << other;
        e->MenuItem1_1->trigger();
        e->OpenFromFileBtnClick();
        e->OpenFileBtnClick();
        QCOMPARE(dlg().pictures.size(), 3);   // no dialog was opened
        QVERIFY(e->CELEFILENAME.isEmpty());
        QCOMPARE(e->FILENAME, name);
        e->EditSarze->setText("L2");
        e->PostBtn->click();
        QCOMPARE(dlg().messages, QStringList{kUpdated});
        QCOMPARE(bytesOf(ScanFiles::fullPath(e->FILENAME)), stored);
    }

    // A save closes every open "➕" box (its "✔" could not add any more).
    void savingClosesOpenRows()
    {
        CatalogueFolder folder;
        auto e = newZenit(writeTestJpeg(folder.path() + "/can.jpg"));
        e->show();
        e->AddBtnClick(RowVarianty);
        e->entryBox(RowVarianty)->setText("Kiwi");
        e->AddBtnClick(RowPotisky);
        e->PostBtn->click();
        QCOMPARE(dlg().messages, QStringList{kInserted});
        for (int row = FirstLookupRow; row <= LastLookupRow; ++row) {
            QVERIFY(e->entryBox(row)->isHidden());
            QVERIFY(e->okButton(row)->isHidden());
            QVERIFY(e->stornoButton(row)->isHidden());
        }
        e->hide();
    }

    // ---------------------------------------------------------------- failures

    void insertRowFailureLeavesNoFiles()
    {
        CatalogueFolder folder;
        auto e = newZenit(writeTestJpeg(folder.path() + "/can.jpg"));
        {
            BrokenRecordTable broken;
            e->PostBtn->click();
        }
        QCOMPARE(dlg().messages, QStringList{kDbMessage});
        QVERIFY(rows().isEmpty());
        QVERIFY(scanFiles(folder).isEmpty());
        QVERIFY(e->ULOZENEFILENAME.isEmpty());

        // Once the table is whole again the same editor saves.
        dlg().clear();
        e->PostBtn->click();
        QCOMPARE(dlg().messages, QStringList{kInserted});
        QCOMPARE(rows().size(), 1);
        QCOMPARE(scanFiles(folder).size(), 2);
    }

    void updateRowFailureKeepsFiles()
    {
        CatalogueFolder folder;
        const auto [id, oldName] = storeWithPictures(zenit(), folder);
        auto e = openForUpdate(id);
        e->EditSarze->setText("L2");
        {
            BrokenRecordTable broken;
            e->PostBtn->click();
        }
        QCOMPARE(dlg().messages, QStringList{kDbMessage});
        QCOMPARE(scanFiles(folder), pairsOf({oldName}));
        QCOMPARE(e->ULOZENEFILENAME, oldName);
        QCOMPARE(e->OLDFILENAME, oldName);
        QCOMPARE(rows().value(0)["sarze"].toString(), QString());
    }

    // Another collector changes or deletes the can between the editor's
    // loading and "Uložit": nothing is written, neither the row nor the
    // pictures, and the collector is asked whether to load the can again.
    void updateChangedMeanwhile_data()
    {
        QTest::addColumn<QString>("otherWriter");   // run by the other collector (? is the id)
        QTest::addColumn<QString>("column");        // a column the other collector set
        QTest::addColumn<QVariant>("kept");         // its value afterwards
        QTest::newRow("note changed") << "UPDATE zaznamy SET poznamka='vyměněno' WHERE id=?"
                                      << "poznamka" << QVariant("vyměněno");
        QTest::newRow("only the case of a text") << "UPDATE zaznamy SET osobniID='B' WHERE id=?"
                                                 << "osobniID" << QVariant("B");
        QTest::newRow("a date cleared") << "UPDATE zaznamy SET datvzn=NULL WHERE id=?"
                                        << "datvzn" << QVariant();
        QTest::newRow("a flag") << "UPDATE zaznamy SET otevreny=1-otevreny WHERE id=?"
                                << "" << QVariant();
        QTest::newRow("deleted") << "DELETE FROM zaznamy WHERE id=?"
                                 << "" << QVariant();
    }
    void updateChangedMeanwhile()
    {
        QFETCH(QString, otherWriter);
        QFETCH(QString, column);
        QFETCH(QVariant, kept);
        CatalogueFolder folder;
        const auto [id, oldName] = storeWithPictures(zenit(), folder);
        auto e = openForUpdate(id);
        TestDb::direct().exec(otherWriter, {id});
        // The other collector's program moves the pictures to the can's new name.
        QString otherName = oldName;
        if (const std::optional<TZaznam> now = readStoredRecord(TestDb::direct(), id)) {
            LookupLists lists;
            for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
                lists.load(row, TestDb::direct());
            otherName = recordScanName(*now, lists);
            if (otherName != oldName) {
                QVERIFY(QFile::rename(ScanFiles::fullPath(oldName), ScanFiles::fullPath(otherName)));
                QVERIFY(QFile::rename(ScanFiles::thumbPath(oldName), ScanFiles::thumbPath(otherName)));
            }
        }
        const QList<QVariantMap> before = rows();

        e->EditSarze->setText("L2");   // a change that moves the pictures
        e->PostBtn->click();           // answered No: the editor stays as it is
        QCOMPARE(dlg().messages, QStringList());
        QCOMPARE(dlg().confirmations.size(), 1);
        QVERIFY(dlg().confirmations.first().contains("mezitím změnil nebo smazal někdo jiný"));
        QCOMPARE(rows(), before);   // the other collector's change is kept
        if (!column.isEmpty())
            QCOMPARE(rows().value(0).value(column).toString(), kept.toString());
        QCOMPARE(scanFiles(folder), pairsOf({otherName}));
        QCOMPARE(e->ULOZENEFILENAME, oldName);
        QCOMPARE(e->OLDFILENAME, oldName);
        QCOMPARE(e->EditSarze->text(), QStringLiteral("L2"));

        // Asked to, the editor loads the can as it is stored now; saving
        // from there goes through.
        dlg().clear();
        dlg().answers << true;
        e->PostBtn->click();
        if (before.isEmpty()) {
            QCOMPARE(dlg().messages, QStringList{"Plechovka už v katalogu není, někdo ji mezitím smazal."});
            QVERIFY(rows().isEmpty());
            return;
        }
        QCOMPARE(dlg().messages, QStringList());
        QCOMPARE(e->EditSarze->text(), QString());
        QCOMPARE(e->FILENAME, otherName);
        QCOMPARE(e->OLDFILENAME, otherName);
        e->EditSarze->setText("L3");
        e->PostBtn->click();
        QCOMPARE(dlg().messages, QStringList{kUpdated});
        QCOMPARE(rows().value(0).value("sarze").toString(), QStringLiteral("L3"));
        if (!column.isEmpty())
            QCOMPARE(rows().value(0).value(column).toString(), kept.toString());
        QCOMPARE(scanFiles(folder), pairsOf({e->FILENAME}));
    }

    void missingScanFolder()
    {
        CatalogueFolder folder;
        auto e = newZenit(writeTestJpeg(folder.path() + "/can.jpg"));
        QVERIFY(QDir(folder.scanDir()).removeRecursively());
        e->PostBtn->click();
        QCOMPARE(dlg().messages, QStringList{kFileMessage});
        QVERIFY(rows().isEmpty());
        QVERIFY(e->ULOZENEFILENAME.isEmpty());
    }

    // ---------------------------------------------------------------- closing

    void closingYesSaves()
    {
        CatalogueFolder folder;
        auto e = newZenit(writeTestJpeg(folder.path() + "/can.jpg"));
        dlg().answers << true;
        e->show();
        e->close();
        QCOMPARE(dlg().confirmations, QStringList{"Neuložené změny|Uložit změny?"});
        QCOMPARE(dlg().messages, QStringList{kInserted});
        QCOMPARE(rows().size(), 1);
        QCOMPARE(scanFiles(folder).size(), 2);
        QVERIFY(e->isHidden());

        // Closing an updated record after its save asks nothing.
        dlg().clear();
        auto u = openForUpdate(rows().value(0)["id"].toLongLong());
        u->show();
        u->EditSarze->setText("L3");
        u->PostBtn->click();
        u->close();
        QVERIFY(dlg().confirmations.isEmpty());
    }

    // Yes to "Uložit změny?" with a save that fails keeps the window open
    // with everything entered; No then closes it.
    void closingYesFailedSaveStaysOpen_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("message");
        QTest::newRow("mandatory data missing") << "noScan" << kMandatory;
        QTest::newRow("no code") << "noCode" << kMandatory;
        QTest::newRow("name refused") << "slash" << QString();
        QTest::newRow("name of another can") << "taken" << QString();
        QTest::newRow("server error") << "server" << kDbMessage;
    }
    void closingYesFailedSaveStaysOpen()
    {
        QFETCH(QString, what);
        QFETCH(QString, message);
        CatalogueFolder folder;
        auto e = newZenit(what == "noScan" ? QString() : writeTestJpeg(folder.path() + "/can.jpg"));
        e->EditSarze->setText(what == "slash" ? "L1/2" : "L1");
        if (what == "noCode")
            choose(e->DBLookupComboBox1, "Monster");
        if (what == "taken") {
            // Batch "L1" with note "2_x" is named like batch "L1_2" with note "x".
            e->Poznamka->setPlainText("2_x");
            TZaznam z = zenit();
            z.sarze = "L1_2";
            z.poznamka = "x";
            TestDb::addRecord(z);
        }
        e->show();
        dlg().answers << true;
        {
            std::optional<BrokenRecordTable> broken;
            if (what == "server")
                broken.emplace();
            e->close();
        }
        QCOMPARE(dlg().confirmations, QStringList{"Neuložené změny|Uložit změny?"});
        if (!message.isEmpty())
            QVERIFY2(dlg().messages.contains(message), qPrintable(dlg().messages.join('|')));
        else
            QCOMPARE(dlg().messages.size(), 1);
        QVERIFY(e->isVisible());
        QCOMPARE(e->EditSarze->text(), what == "slash" ? QStringLiteral("L1/2") : QStringLiteral("L1"));
        QCOMPARE(e->DBLookupComboBox3->currentText(), QStringLiteral("Mango"));
        QCOMPARE(rows().size(), what == "taken" ? 1 : 0);

        // No closes it without saving.
        dlg().clear();
        dlg().answers << false;
        e->close();
        QVERIFY(e->isHidden());
        QCOMPARE(rows().size(), what == "taken" ? 1 : 0);
    }

    // ---------------------------------------------------------------- who else has a scan name

    void usedByOther_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("used");
        QTest::newRow("only the record itself") << "none" << false;
        QTest::newRow("identical record") << "same" << true;
        QTest::newRow("same kind, other batch") << "batch" << false;
        QTest::newRow("personal ID in other case") << "case" << false;
        QTest::newRow("brand with the same text under another id") << "dupBrand" << true;
        QTest::newRow("stale code under a brand without codes") << "staleCode" << true;
        QTest::newRow("other energy") << "energy" << false;
    }
    void usedByOther()
    {
        QFETCH(QString, other);
        QFETCH(bool, used);
        TestDb::addLookup("znacky", 3, "Zenit");   // a second entry with the same text
        const TZaznam z = zenit("b");
        const qint64 id = TestDb::addRecord(z);
        TZaznam o = z;
        if (other == "batch")
            o.sarze = "L2";
        else if (other == "case")
            o.osobniID = "B";
        else if (other == "dupBrand")
            o.znacka = 3;
        else if (other == "staleCode")
            o.labelKod = 1;
        else if (other == "energy")
            o.energy = 0;
        if (other != "none")
            TestDb::addRecord(o);

        LookupLists lists;
        for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
            lists.load(row, TestDb::direct());
        QCOMPARE(recordScanName(o, lists) == recordScanName(z, lists), used || other == "none");
        QCOMPARE(scanNameUsedByOther(TestDb::direct(), z, id, lists), used);
        // The record itself always counts when it is not excluded.
        QVERIFY(scanNameUsedByOther(TestDb::direct(), z, -1, lists));
    }

    // Records of other kinds whose texts make the same name are found too,
    // so a delete or an update leaves their pictures alone.
    void usedByOtherWhateverItsKind_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"brandVariant", "batchNote", "shelf", "box"})
            QTest::newRow(kind) << kind;
    }
    void usedByOtherWhateverItsKind()
    {
        QFETCH(QString, kind);
        const ResplitPair pair = resplitPair(kind);
        const qint64 a = TestDb::addRecord(pair.stored);
        const qint64 b = TestDb::addRecord(pair.other);
        TestDb::addRecord(zenit("c"));   // a record of neither name
        LookupLists lists;
        for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
            lists.load(row, TestDb::direct());
        QCOMPARE(recordScanName(pair.stored, lists), recordScanName(pair.other, lists));
        QVERIFY(scanNameUsedByOther(TestDb::direct(), pair.stored, a, lists));
        QVERIFY(scanNameUsedByOther(TestDb::direct(), pair.other, b, lists));
        TestDb::direct().exec("DELETE FROM zaznamy WHERE id=?", {b});
        QVERIFY(!scanNameUsedByOther(TestDb::direct(), pair.stored, a, lists));
    }

    // Asked for many names at once (an import), the catalogue gives each
    // name the records it gives that name alone: names shared by records of
    // other kinds, a text under two ids, names nobody has, and more names
    // than one statement takes.
    void recordsOfManyNames()
    {
        QList<TZaznam> records;
        for (const char *kind : {"brandVariant", "batchNote", "shelf", "box"}) {
            const ResplitPair pair = resplitPair(kind, records.isEmpty());
            records << pair.stored << pair.other;
        }
        TestDb::addLookup("znacky", 4, "Zenit");
        TZaznam dupBrand = zenit("d");
        dupBrand.znacka = 4;
        records << zenit("d") << dupBrand;
        for (int i = 0; i < 300; ++i)
            records << zenit(QStringLiteral("n%1").arg(i));
        for (TZaznam &z : records)
            z.id = static_cast<int32_t>(TestDb::addRecord(z));

        LookupLists lists;
        for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
            lists.load(row, TestDb::direct());
        QStringList names;
        for (const TZaznam &z : records)
            names << recordScanName(z, lists);
        const QStringList nobodys{recordScanName(zenit("x"), lists), QStringLiteral("Zenit"), QString()};
        names << nobodys;

        const qint64 before = TestDb::direct().statementCount();
        const QHash<QString, QList<TZaznam>> many = recordsNamedMany(TestDb::direct(), names, lists);
        QCOMPARE(TestDb::direct().statementCount() - before, 2);
        auto ids = [](const QList<TZaznam> &list) {
            QList<qint64> out;
            for (const TZaznam &z : list)
                out << z.id;
            std::sort(out.begin(), out.end());
            return out;
        };
        for (const QString &name : std::as_const(names))
            QCOMPARE(ids(many.value(name)), ids(recordsNamed(TestDb::direct(), name, -1, lists)));
        for (const QString &name : nobodys)
            QVERIFY(!many.contains(name));
        QCOMPARE(many.value(recordScanName(dupBrand, lists)).size(), 2);
    }

    // The editor with a loaded scan, for looking at it (VZ_SCREENSHOTS=<folder>).
    void screenshot()
    {
        const QString dir = qEnvironmentVariable("VZ_SCREENSHOTS");
        if (dir.isEmpty())
            QSKIP("VZ_SCREENSHOTS not set");
        CatalogueFolder folder;
        QImage can(900, 500, QImage::Format_RGB32);
        can.fill(QColor(30, 120, 60));
        QPainter p(&can);
        p.fillRect(300, 60, 300, 380, QColor(220, 220, 230));
        p.end();
        QVERIFY(can.save(folder.path() + "/can.jpg", "JPEG"));
        auto e = newZenit(folder.path() + "/can.jpg");
        e->show();
        QVERIFY(e->grab().save(dir + "/editor-scan-loaded.png"));
    }
};

QTEST_MAIN(TestSaving)
#include "test_saving.moc"
