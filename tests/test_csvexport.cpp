// The cells of the CSV export as a spreadsheet reads them: quoted where the
// text needs it, and a text that a spreadsheet would run as a formula
// written with a leading apostrophe; a number stays a number.
#include "export/csvexport.h"

#include <QtTest>

class TestCsvExport : public QObject {
    Q_OBJECT
private slots:
    void cell_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("cell");
        QTest::newRow("plain text") << "Zenit" << QByteArray("Zenit");
        QTest::newRow("a comma") << "dárek, 2019" << QByteArray("\"dárek, 2019\"");
        QTest::newRow("= inside") << "a=b" << QByteArray("a=b");
        QTest::newRow("=") << "=1+2" << QByteArray("'=1+2");
        QTest::newRow("+") << "+420 777" << QByteArray("'+420 777");
        QTest::newRow("-") << "-2+3" << QByteArray("'-2+3");
        QTest::newRow("- alone") << "-" << QByteArray("'-");
        QTest::newRow("@") << "@SUM(A1)" << QByteArray("'@SUM(A1)");
        QTest::newRow("tab") << "\t=1" << QByteArray("'\t=1");
        QTest::newRow("carriage return") << "\r=1" << QByteArray("\"'\r=1\"");
        QTest::newRow("formula with quotes and commas")
            << "=HYPERLINK(\"http://x\",\"y\")" << QByteArray("\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"");
        QTest::newRow("negative number") << "-5" << QByteArray("-5");
        QTest::newRow("negative decimal") << "-0.5" << QByteArray("-0.5");
        QTest::newRow("negative decimal comma") << "-0,5" << QByteArray("\"-0,5\"");
        QTest::newRow("signed number") << "+12" << QByteArray("+12");
        QTest::newRow("number then text") << "-5x" << QByteArray("'-5x");
    }
    void cell()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, cell);
        QCOMPARE(Csv::field(text), cell);
        QCOMPARE(Csv::record({text, QStringLiteral("x")}), cell + ",x\r\n");
    }
};

QTEST_GUILESS_MAIN(TestCsvExport)
#include "test_csvexport.moc"
