// The exchange sheet on a fixed catalogue: what the PDF and the HTML page
// show as a reader sees them (pdftotext, pdfinfo, pdfimages; the HTML opened
// in headless Chromium and printed), the page layout's rules, and that a
// cancelled export leaves no file under the chosen name.
#include "export/exchangesheet.h"
#include "pictures/scancodec.h"
#include "tests/fixture.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace ExchangeSheet;

namespace {
// Runs a program of the test tools; its standard output.
QByteArray run(const QString &program, const QStringList &args, int timeoutMs = 120000)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning().noquote() << program << args.join(QLatin1Char(' ')) << "failed:" << p.readAllStandardError();
        return QByteArray("FAILED");
    }
    return p.readAllStandardOutput();
}

QString pdfText(const QString &pdf)
{
    return QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
}

int pdfPages(const QString &pdf)
{
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf}));
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Embedded pictures, without masks.
int pdfPictures(const QString &pdf)
{
    const QStringList lines = QString::fromUtf8(run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}))
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    int n = 0;
    for (const QString &l : lines.mid(2))
        if (l.simplified().split(QLatin1Char(' ')).value(2) == QLatin1String("image"))
            ++n;
    return n;
}

// With VZ_KEEP_SHEETS set to a folder, the sheets made are copied there to be looked at.
void keep(const QString &path)
{
    const QString dir = qEnvironmentVariable("VZ_KEEP_SHEETS");
    if (!dir.isEmpty()) {
        QFile::remove(dir + QLatin1Char('/') + QFileInfo(path).fileName());
        QFile::copy(path, dir + QLatin1Char('/') + QFileInfo(path).fileName());
    }
}

struct Expected {
    QString osobniID;
    QString brand;
    qint64 spares;
    bool picture;
};
}

class TestExchangeSheet : public QObject {
    Q_OBJECT
    std::unique_ptr<CatalogueFolder> folder;
    QVector<Expected> expected;   // the listed kinds in the view's order
    int withPicture = 0;

    // Three brands (one name needs escaping in HTML, one has diacritics):
    // 12, 2 and 8 kinds held 2 to 4 times, every fifth without its picture,
    // and one kind held once, which the sheet leaves out.
    void arrange()
    {
        TestDb::Lookups l;
        l.znacky = {{1, QStringLiteral("Monster")}, {2, QStringLiteral("Žlutý Tygr")}, {3, QStringLiteral("Red <Bull> & Co")}};
        l.velikosti = {{1, QStringLiteral("500")}, {2, QStringLiteral("250")}};
        l.varianty = {{1, QStringLiteral("Ultra")}, {2, QStringLiteral("Mango")}};
        l.jazyky = {{1, QStringLiteral("CZ")}, {2, QStringLiteral("PL")}};
        l.potisky = {{1, QStringLiteral("digital")}, {2, QStringLiteral("folie")}};
        l.vyroba = {{1, QStringLiteral("Ball")}, {2, QStringLiteral("P1")}};
        l.kody = {{1, QStringLiteral("NG01")}};
        TestDb::storeLookups(l);
        const struct {
            int brand;
            int kinds;
        } brands[] = {{1, 12}, {3, 2}, {2, 8}};   // catalogue order
        int i = 0;
        for (const auto &b : brands) {
            for (int k = 0; k < b.kinds; ++k, ++i) {
                TZaznam z = TestDb::sampleRecord(1, QStringLiteral("%1k%2").arg(b.brand).arg(k, 2, 10, QLatin1Char('0')));
                z.znacka = int16_t(b.brand);
                z.varianta = int16_t(1 + k % 2);
                z.labelKod = k % 4 == 0 ? 1 : -1;
                const int pieces = 2 + i % 3;
                for (int p = 0; p < pieces; ++p) {
                    z.sarze = QStringLiteral("S%1").arg(p);   // pieces differ outside the kind
                    const qint64 id = TestDb::addRecord(z);
                    Q_UNUSED(id);
                }
                // The listed record's picture: every record of the kind has its own scan name,
                // so each gets one; every fifth kind has none at all.
                const bool picture = i % 5 != 0;
                if (picture) {
                    for (int p = 0; p < pieces; ++p) {
                        z.sarze = QStringLiteral("S%1").arg(p);
                        writeTestJpeg(folder->scanDir() + QLatin1Char('/') + scanNameOf(z, l.textsOf(z)) + QStringLiteral(".jpg"),
                                      800, 600, QColor::fromHsv((i * 37) % 360, 200, 220), 90);
                    }
                    ++withPicture;
                }
                expected << Expected{z.osobniID, l.znacky.value(b.brand), pieces - 1, picture};
            }
        }
        TZaznam solo = TestDb::sampleRecord(2, QStringLiteral("solo"));
        TestDb::addRecord(solo);
    }

    Sheet sheet()
    {
        Sheet s;
        s.collector = QStringLiteral("Jan Novák");
        s.date = QDate(2026, 12, 15);
        s.kinds = readKinds(TestDb::direct());
        return s;
    }

    // What a reader sees: every kind in its row with its spare count, the
    // heading and totals, each brand's heading, the page numbers.
    void checkText(const QString &text, int pages)
    {
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (const Expected &e : expected) {
            const QRegularExpression row(QStringLiteral("\\b%1\\s+%2 ks\\s*$").arg(e.osobniID).arg(e.spares));
            bool found = false;
            for (const QString &line : lines)
                found = found || (line.contains(row) && line.contains(e.brand.section(QLatin1Char(' '), 0, 0)));
            QVERIFY2(found, qPrintable(e.osobniID + QStringLiteral(" not listed with its spares in:\n") + text));
        }
        QVERIFY(!text.contains(QStringLiteral("solo")));
        QVERIFY(text.contains(QStringLiteral("Sběratel: Jan Novák")));
        QVERIFY(text.contains(QStringLiteral("Stav ke dni 15. 12. 2026: 22 druhů, 43 kusů na výměnu")));
        QVERIFY(text.contains(QStringLiteral("Red <Bull> & Co")));
        QVERIFY(text.contains(QStringLiteral("Strana %1 z %1").arg(pages)));
    }

private slots:
    void initTestCase() { TestDb::prepare(); }
    void init()
    {
        TestDb::reset();
        folder = std::make_unique<CatalogueFolder>();
        expected.clear();
        withPicture = 0;
        arrange();
    }
    void cleanup() { folder.reset(); }

    void kindsAreTheExchangeViewsRows()
    {
        const Sheet s = sheet();
        QCOMPARE(s.kinds.size(), expected.size());
        QStringList brandOrder;
        for (int i = 0; i < s.kinds.size(); ++i) {
            const Kind &k = s.kinds[i];
            if (brandOrder.isEmpty() || brandOrder.last() != k.brand)
                brandOrder << k.brand;
            const auto e =
                std::find_if(expected.cbegin(), expected.cend(), [&](const Expected &x) { return x.osobniID == k.osobniID; });
            QVERIFY2(e != expected.cend(), qPrintable(k.osobniID));
            QCOMPARE(k.brand, e->brand);
            QCOMPARE(k.spares(), e->spares);
            QCOMPARE(!picture(k, printPictureBox()).isNull(), e->picture);
        }
        // grouped by brand, in the catalogue's order
        QCOMPARE(brandOrder,
                 (QStringList{QStringLiteral("Monster"), QStringLiteral("Red <Bull> & Co"), QStringLiteral("Žlutý Tygr")}));
        QCOMPARE(s.spareCount(), 43);
    }

    void pdfListsEveryKindWithPicturesAndPages()
    {
        const QString pdf = folder->path() + QStringLiteral("/vymena.pdf");
        writePdf(sheet(), pdf);
        keep(pdf);
        const QString text = pdfText(pdf);
        checkText(text, 3);
        QCOMPARE(pdfPages(pdf), 3);
        QCOMPARE(pdfPictures(pdf), withPicture);
        // Brands open with their heading; the brand going on over a page says so.
        QVERIFY(text.contains(QStringLiteral("Monster (pokračování)")));
        QCOMPARE(text.count(QStringLiteral("Žlutý Tygr (pokračování)")), 1);
    }

    void htmlOpensInABrowserAndShowsTheSame()
    {
        QString browser;
        for (const char *name : {"chromium", "chromium-browser", "google-chrome"})
            if (browser.isEmpty())
                browser = QStandardPaths::findExecutable(QLatin1String(name));
        if (browser.isEmpty()) {
            if (qgetenv("CI") == "true")
                QFAIL("No headless browser (chromium) to open the HTML page; scripts/deps.sh test installs it.");
            QSKIP("No chromium on this machine.");
        }
        const QString html = folder->path() + QStringLiteral("/vymena.html");
        writeHtml(sheet(), html);
        keep(html);
        QFile f(html);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray page = f.readAll();
        QVERIFY(!page.contains("src=\"scan/"));   // nothing refers outside the file
        QVERIFY(page.contains("Red &lt;Bull&gt; &amp; Co"));
        QCOMPARE(page.count("<img "), withPicture);

        // Printed by the browser: the same texts, and every picture decoded and shown.
        const QString printed = folder->path() + QStringLiteral("/vytisk.pdf");
        const QByteArray out = run(browser, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                                             QStringLiteral("--disable-gpu"), QStringLiteral("--no-pdf-header-footer"),
                                             QStringLiteral("--user-data-dir=") + folder->path() + QStringLiteral("/profil"),
                                             QStringLiteral("--print-to-pdf=") + printed, QUrl::fromLocalFile(html).toString()});
        QVERIFY(out != "FAILED");
        QVERIFY(QFileInfo(printed).size() > 0);
        keep(printed);
        const int pages = pdfPages(printed);
        QVERIFY(pages >= 2);
        checkText(pdfText(printed), pages);
        QCOMPARE(pdfPictures(printed), withPicture);
    }

    void cancelLeavesNoFile_data()
    {
        QTest::addColumn<bool>("html");
        QTest::addColumn<bool>("existing");
        QTest::newRow("pdf") << false << false;
        QTest::newRow("html") << true << false;
        QTest::newRow("pdf over an older file") << false << true;
    }
    void cancelLeavesNoFile()
    {
        QFETCH(bool, html);
        QFETCH(bool, existing);
        const QString path = folder->path() + (html ? QStringLiteral("/out/vymena.html") : QStringLiteral("/out/vymena.pdf"));
        QDir().mkpath(folder->path() + QStringLiteral("/out"));
        if (existing) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("older sheet");
        }
        qint64 calls = 0;
        const Progress cancelAtSixth = [&](qint64 done, qint64 total, const QString &) {
            ++calls;
            return !(done == 5 && total == 22);
        };
        QVERIFY_THROWS_EXCEPTION(Cancelled,
                                 html ? writeHtml(sheet(), path, cancelAtSixth) : writePdf(sheet(), path, cancelAtSixth));
        QCOMPARE(calls, 6);
        const QStringList left = QDir(folder->path() + QStringLiteral("/out")).entryList(QDir::Files | QDir::Hidden);
        if (existing) {
            QCOMPARE(left, QStringList{QStringLiteral("vymena.pdf")});
            QFile old(path);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("older sheet"));
        } else {
            QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
        }
    }

    // Rows of 10, headings of 3; pages of 35 (the first 25).
    void pagination_data()
    {
        QTest::addColumn<QStringList>("brands");
        QTest::addColumn<QString>("pages");
        // H: heading of the brand of kind n, C: its heading repeated, n: row of kind n, |: next page
        QTest::newRow("none") << QStringList{} << QString();
        QTest::newRow("one page") << QStringList{"A", "A"} << "H0 0 1";
        QTest::newRow("brand goes on") << QStringList{"A", "A", "A", "A", "A"} << "H0 0 1|C2 2 3 4";
        QTest::newRow("heading not left last") << QStringList{"A", "B", "B"} << "H0 0|H1 1 2";
        QTest::newRow("new brand on a new page") << QStringList{"A", "A", "B", "B", "B"} << "H0 0 1|H2 2 3 4";
    }
    void pagination()
    {
        QFETCH(QStringList, brands);
        QFETCH(QString, pages);
        QVector<Kind> kinds;
        for (const QString &b : brands)
            kinds << Kind{b};
        QStringList got;
        for (const Page &page : paginate(kinds, 25, 35, 10, 3)) {
            QStringList lines;
            for (const Line &l : page)
                lines << (l.heading ? (l.continued ? QStringLiteral("C") : QStringLiteral("H")) : QString())
                             + QString::number(l.kind);
            got << lines.join(QLatin1Char(' '));
        }
        QCOMPARE(got.join(QLatin1Char('|')), pages);
    }
};

QTEST_MAIN(TestExchangeSheet)
#include "test_exchangesheet.moc"
