// Hostile texts typed into every text box of the editor and into the lookup
// lists: quotes, backslashes, SQL comments, "; DROP TABLE", NUL, line breaks,
// right-to-left marks, 4-byte UTF-8. Each is stored and shown as typed, or
// refused with a message naming the field; the statements sent never change,
// and a picture file never lands outside "scan".
#include "records/clock.h"
#include "pictures/scanowners.h"
#include "pictures/scanstore.h"
#include "editor/formnovyzaznam.h"
#include "tests/uifixture.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlRecord>

namespace {
const QString kInserted = QStringLiteral("✔ ZÁZNAM BYL ÚSPĚŠNĚ KATALOGIZOVÁN A VLOŽEN DO DATABÁZE ✔");

struct TextField {
    const char *control;   // objectName in the editor
    const char *column;    // column of zaznamy
    const char *label;     // the field's name in messages
};
const TextField kFields[] = {
    {"EditosobniID", "osobniID", "Osobní ID"},
    {"EditSarze", "sarze", "Šarže"},
    {"Poznamka", "poznamka", "Poznámka"},
    {"BarvaTopuEdit", "barvatopu", "Barva topu"},
    {"RegalEdit", "regal", "Regál"},
    {"RadekEdit", "radek", "Řádek"},
    {"SloupecEdit", "sloupec", "Sloupec"},
    {"BoxIDEdit", "boxID", "Box ID"},
    {"boxPoziceEdit", "boxPozice", "Pozice v boxu"},
};

struct Hostile {
    const char *name;
    QString text;
};
QList<Hostile> hostileTexts()
{
    return {
        {"single quote", QStringLiteral("O'Neil")},
        {"double quote", QStringLiteral("\"x\"")},
        {"backslashes", QStringLiteral("a\\'\\\\")},
        {"SQL comment", QStringLiteral("x -- y")},
        {"hash comment", QStringLiteral("#x' #")},
        {"C comment", QStringLiteral("/* c */")},
        {"drop table", QStringLiteral("'; DROP TABLE zaznamy; --")},
        {"always true", QStringLiteral("' OR '1'='1")},
        {"NUL", QStringLiteral("a") + QChar(0) + QStringLiteral("b")},
        {"line break", QStringLiteral("a\nb")},
        {"right-to-left", QStringLiteral("\u202Eabc\u200F")},
        {"emoji", QStringLiteral("🥫😀")},
        {"dot dot", QStringLiteral("..")},
        {"leading dash", QStringLiteral("-rf")},
        {"percent and underscore", QStringLiteral("%_%")},
    };
}

bool refusedInName(const QString &s)
{
    return s.contains(QLatin1Char('/')) || s.contains(QChar(0)) || s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

void choose(QComboBox *c, const QString &text)
{
    const int i = c->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    c->setCurrentIndex(i);
    emit c->activated(i);
}

QString controlText(TFormNovyZaznam &e, const char *control)
{
    if (auto *p = e.findChild<QPlainTextEdit *>(QLatin1String(control)))
        return p->toPlainText();
    return e.findChild<QLineEdit *>(QLatin1String(control))->text();
}

void setControlText(TFormNovyZaznam &e, const char *control, const QString &text)
{
    if (auto *p = e.findChild<QPlainTextEdit *>(QLatin1String(control)))
        p->setPlainText(text);
    else
        e.findChild<QLineEdit *>(QLatin1String(control))->setText(text);
}

QStringList scanFiles(const QString &dir)
{
    QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    return files;
}

// Every file below the catalogue folder other than the scans and the source.
QStringList strayFiles(const CatalogueFolder &folder)
{
    QStringList out;
    QDirIterator it(folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        // The lock files of the scan folder and of saving lie beside scan by design.
        if (QFileInfo(p).absolutePath() != QFileInfo(folder.scanDir()).absoluteFilePath()
            && QFileInfo(p).fileName() != QLatin1String("can.jpg") && QFileInfo(p).fileName() != QLatin1String(".zamek-scanu")
            && QFileInfo(p).fileName() != QLatin1String(".zamek-ukladani"))
            out << p;
    }
    return out;
}
}

class TestHostileInput : public QObject {
    Q_OBJECT
    std::unique_ptr<ScriptedDialogsScope> d;
    ScriptedDialogs &dlg() { return **d; }

    // A Zenit can ready to save, with its scan loaded.
    std::unique_ptr<TFormNovyZaznam> newRecord(const CatalogueFolder &folder)
    {
        auto e = std::make_unique<TFormNovyZaznam>();
        choose(e->DBLookupComboBox1, QStringLiteral("Zenit"));
        choose(e->DBLookupComboBox2, QStringLiteral("250"));
        choose(e->DBLookupComboBox3, QStringLiteral("Mango"));
        choose(e->DBLookupComboBox4, QStringLiteral("PL"));
        choose(e->DBLookupComboBox6, QStringLiteral("folie"));
        choose(e->DBLookupComboBox7, QStringLiteral("P1"));
        e->EditosobniID->setText(QStringLiteral("b"));
        dlg().pictures << writeTestJpeg(folder.path() + QStringLiteral("/can.jpg"));
        e->OpenFileBtn->click();
        return e;
    }

    // The statements a save of an ordinary record sends.
    QStringList plainSaveStatements()
    {
        CatalogueFolder folder;
        auto e = newRecord(folder);
        Database::main().statementLog().clear();
        Database::main().setRecording(true);
        e->PostBtn->click();
        Database::main().setRecording(false);
        TestDb::reset();
        TestDb::addExampleLookups();
        return Database::main().statementLog();
    }

private slots:
    void initTestCase()
    {
        TestDb::prepare();
        Database::main().open(TestDb::settings());
        Clock::setSource([] { return QDateTime(QDate(2024, 6, 15), QTime(10, 30)); });
    }
    void init()
    {
        TestDb::reset();
        TestDb::addExampleLookups();
        d = std::make_unique<ScriptedDialogsScope>();
    }
    void cleanup()
    {
        Database::main().setRecording(false);
        d.reset();
    }

    // Every text box of the editor, every hostile text.
    void editorTextBoxes_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        for (int f = 0; f < int(std::size(kFields)); ++f)
            for (const Hostile &h : hostileTexts())
                QTest::addRow("%s: %s", kFields[f].control, h.name) << f << h.text;
    }
    void editorTextBoxes()
    {
        QFETCH(int, field);
        QFETCH(QString, typed);
        const TextField &tf = kFields[field];
        const QStringList expectedStatements = plainSaveStatements();
        QVERIFY(!expectedStatements.isEmpty());

        CatalogueFolder folder;
        auto e = newRecord(folder);
        setControlText(*e, tf.control, typed);
        const QString shown = controlText(*e, tf.control);
        // A box may cut a text at its length limit, and nothing else.
        QVERIFY(typed.startsWith(shown));
        dlg().clear();
        Database::main().statementLog().clear();
        Database::main().setRecording(true);
        e->PostBtn->click();
        Database::main().setRecording(false);

        if (refusedInName(shown)) {
            QCOMPARE(dlg().messages.size(), 1);
            QVERIFY2(dlg().messages.first().contains(QString::fromUtf8(tf.label)), qPrintable(dlg().messages.first()));
            QVERIFY(Database::main().statementLog().isEmpty());
            QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy")).toInt(), 0);
            QVERIFY(scanFiles(folder.scanDir()).isEmpty());
        } else {
            QCOMPARE(dlg().messages, QStringList{kInserted});
            // The statements are the same texts as for an ordinary record.
            QCOMPARE(Database::main().statementLog(), expectedStatements);
            QSqlQuery q = TestDb::direct().exec(QStringLiteral("SELECT %1, COUNT(*) FROM zaznamy").arg(QLatin1String(tf.column)));
            QVERIFY(q.next());
            QCOMPARE(q.value(1).toInt(), 1);
            QCOMPARE(q.value(0).toString(), shown.trimmed());
            // The editor shows the stored text again.
            QCOMPARE(controlText(*e, tf.control).trimmed(), shown.trimmed());
            // Both pictures, under the stored record's name, inside "scan".
            const QString name = e->ULOZENEFILENAME;
            QVERIFY(name.contains(shown.trimmed()));
            QCOMPARE(scanFiles(folder.scanDir()),
                     (QStringList{name + QStringLiteral(".jpg"), QStringLiteral("mini_") + name + QStringLiteral(".jpg")}));
            QVERIFY(ScanStore::checkName(name).ok());
        }
        QCOMPARE(strayFiles(folder), QStringList());
        QCOMPARE(TestDb::direct()
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES "
                                            "WHERE TABLE_SCHEMA=DATABASE()"))
                     .toInt(),
                 int(Database::schemaStatements().size()));   // every table of the schema, none dropped
    }

    // A note whose scan name would not fit a file name is refused with the
    // field to shorten; nothing is written.
    void tooLongName_data()
    {
        QTest::addColumn<QString>("note");
        QTest::newRow("two-byte letters") << QString(100, QChar(0x159));   // ř
        QTest::newRow("emoji") << QStringLiteral("😀").repeated(50);
    }
    void tooLongName()
    {
        QFETCH(QString, note);
        CatalogueFolder folder;
        auto e = newRecord(folder);
        e->Poznamka->setPlainText(note);
        QCOMPARE(e->Poznamka->toPlainText(), note);
        dlg().clear();
        e->PostBtn->click();
        QCOMPARE(dlg().messages.size(), 1);
        QVERIFY(dlg().messages.first().contains(QStringLiteral("příliš dlouhý")));
        QVERIFY(dlg().messages.first().contains(QStringLiteral("Poznámka")));
        QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy")).toInt(), 0);
        QVERIFY(scanFiles(folder.scanDir()).isEmpty());
    }

    // A length limit that falls inside a character made of two UTF-16 units
    // (an emoji) drops the whole character: the box never shows half of one,
    // which could only be stored as a different character.
    void limitNeverSplitsCharacters()
    {
        TFormNovyZaznam e;
        QList<QLineEdit *> boxes;
        for (const TextField &f : kFields)
            if (auto *b = e.findChild<QLineEdit *>(QLatin1String(f.control)))
                boxes << b;
        for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
            boxes << e.entryBox(row);
        QCOMPARE(boxes.size(), 8 + 7);
        for (QLineEdit *b : boxes) {
            const QString before(b->maxLength() - 1, QLatin1Char('a'));
            b->setText(before + QStringLiteral("😀"));
            QCOMPARE(b->text(), before);
        }
        const QString note(99, QLatin1Char('a'));
        e.Poznamka->setPlainText(note + QStringLiteral("😀"));
        QCOMPARE(e.Poznamka->toPlainText(), note);
    }

    // Every lookup list, every hostile text: stored and listed as typed (or
    // as the box's length limit cut it), with the statements of a plain value;
    // or, when no file name may hold it, refused without any statement.
    void lookupValues_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
            for (const Hostile &h : hostileTexts())
                QTest::addRow("%s: %s", lookupRow(row).table, h.name) << row << h.text;
    }
    void lookupValues()
    {
        QFETCH(int, row);
        QFETCH(QString, typed);
        const LookupRowInfo &info = lookupRow(row);
        auto statementsFor = [&](TFormNovyZaznam &e, const QString &text) {
            e.addButton(row)->click();
            e.entryBox(row)->setText(text);
            Database::main().statementLog().clear();
            Database::main().setRecording(true);
            e.okButton(row)->click();
            Database::main().setRecording(false);
            return Database::main().statementLog();
        };
        TFormNovyZaznam e;
        const QStringList plain = statementsFor(e, QStringLiteral("x"));
        dlg().clear();
        e.addButton(row)->click();
        e.entryBox(row)->setText(typed);
        const QString shown = e.entryBox(row)->text();
        QVERIFY(typed.startsWith(shown));
        e.entryBox(row)->clear();
        const QStringList statements = statementsFor(e, typed);
        QStringList stored;
        TestDb::direct().forEachRow(
            QStringLiteral("SELECT %1 FROM %2 ORDER BY ID").arg(QLatin1String(info.column), QLatin1String(info.table)), {},
            [&](const QSqlQuery &q) { stored << q.value(0).toString(); });
        // A text no file name may hold would make every save with it fail:
        // refused before any statement runs.
        if (shown.contains(QLatin1Char('/')) || shown.contains(QChar(0)) || shown.contains(QLatin1Char('\n'))
            || shown.contains(QLatin1Char('\r'))) {
            QCOMPARE(dlg().messages.size(), 1);
            QVERIFY(dlg().messages.first().contains(QStringLiteral("nemůže být v názvu souboru")));
            QCOMPARE(statements, QStringList());
            QVERIFY(!stored.contains(shown));
            return;
        }
        QVERIFY2(dlg().messages.isEmpty(), qPrintable(dlg().messages.join(QLatin1Char('|'))));
        QCOMPARE(statements, plain);
        QVERIFY2(stored.contains(shown), qPrintable(stored.join(QLatin1Char('|'))));
        QVERIFY(e.combo(row)->findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0);
        QCOMPARE(TestDb::direct()
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES "
                                            "WHERE TABLE_SCHEMA=DATABASE()"))
                     .toInt(),
                 int(Database::schemaStatements().size()));   // every table of the schema, none dropped
    }

    // A hostile brand reaches the scan name: saved with its pictures inside
    // "scan", or refused with the message naming "Značka".
    void brandInScanName_data()
    {
        QTest::addColumn<QString>("brand");
        for (const Hostile &h : hostileTexts())
            QTest::newRow(h.name) << h.text;
        QTest::newRow("path") << QStringLiteral("../../etc/x");
    }
    void brandInScanName()
    {
        QFETCH(QString, brand);
        TestDb::addLookup(QStringLiteral("znacky"), 3, brand);
        CatalogueFolder folder;
        auto e = newRecord(folder);
        choose(e->DBLookupComboBox1, brand);
        dlg().clear();
        e->PostBtn->click();
        if (refusedInName(brand)) {
            QCOMPARE(dlg().messages.size(), 1);
            QVERIFY(dlg().messages.first().contains(QStringLiteral("Značka")));
            QVERIFY(scanFiles(folder.scanDir()).isEmpty());
            QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy")).toInt(), 0);
        } else {
            QCOMPARE(dlg().messages, QStringList{kInserted});
            QVERIFY(e->ULOZENEFILENAME.startsWith(brand.trimmed()));
            QCOMPARE(scanFiles(folder.scanDir()).size(), 2);
        }
        QCOMPARE(strayFiles(folder), QStringList());
    }
};

QTEST_MAIN(TestHostileInput)
#include "test_hostile_input.moc"
