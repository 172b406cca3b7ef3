// The actions of the main window on one record, driven offscreen against the
// test server with real picture files: selecting a row (click and keys) and
// its preview, the piece count of the exchange view, the full-size scan
// window, editing, adding and deleting records.

#include "browser/formmain.h"
#include "listing/listing.h"
#include "pictures/scancodec.h"
#include "editor/formnovyzaznam.h"
#include "tests/uifixture.h"
#include "widgets/formcelyobraz.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableView>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>
#include <functional>

namespace {

using TestDb::Lookups;

Lookups storeLookups()
{
    Lookups l;
    l.znacky = {{1, QStringLiteral("Monster")}, {2, QStringLiteral("Big Shock!")}, {3, QStringLiteral("Tiger")}};
    l.velikosti = {{1, QStringLiteral("500")}, {2, QStringLiteral("250")}};
    l.varianty = {{1, QStringLiteral("Original")}, {2, QStringLiteral("Mango")}};
    l.jazyky = {{1, QStringLiteral("CZ")}, {2, QStringLiteral("EN")}};
    l.potisky = {{1, QStringLiteral("plech")}, {2, QStringLiteral("folie")}};
    l.vyroba = {{1, QStringLiteral("Ball Praha")}, {2, QStringLiteral("Rexam")}};
    l.kody = {{1, QStringLiteral("SKU-1")}};
    TestDb::storeLookups(l);
    return l;
}

// The scan name of a record, from the arranged lookup texts (independent of
// what the window reads).
QString nameOf(const TZaznam &z, const Lookups &l)
{
    return scanNameOf(z, l.textsOf(z));
}

QColor colourOf(int k)
{
    return QColor::fromHsv((k * 47) % 360, 255, 220);
}

// The thumbnail and the full scan of a record: the thumbnail in the
// record's colour, the full picture in its complementary colour, so a test
// can tell which of the two a window shows.
void writeScans(const QString &name, const QColor &c, bool full = true, bool thumb = true)
{
    if (thumb)
        writeTestJpeg(ScanFiles::thumbPath(name), 40, 30, c);
    if (full)
        writeTestJpeg(ScanFiles::fullPath(name), 80, 60, QColor(255 - c.red(), 255 - c.green(), 255 - c.blue()));
}

QColor fullColourOf(const QColor &c)
{
    return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue());
}

bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

QColor centreColour(const QLabel *label)
{
    const QPixmap p = label->pixmap();
    if (p.isNull())
        return QColor();
    const QImage img = p.toImage();
    return img.pixelColor(img.width() / 2, img.height() / 2);
}

// One record of an arranged catalogue.
struct Arranged {
    qint64 id;
    TZaznam record;
    QString name;
    QColor colour;
};

// Runs `f` on the modal window of type T as soon as one is shown (from a
// timer inside its event loop). The returned flag tells whether it ran.
template <typename T>
std::shared_ptr<bool> whenModal(std::function<void(T *)> f, int timeoutMs = 5000)
{
    auto ran = std::make_shared<bool>(false);
    auto *timer = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [=] {
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            *ran = true;
            f(w);
        } else if (started->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
    return ran;
}

}   // namespace

// The helpers that look inside the windows (widgets/testaccess.h).
struct WindowProbe {
    static void clickRow(TFormMain &w, int number)
    {
        const QModelIndex index = w.gridModel()->index(number - 1, 0);
        w.DBGridMain->scrollTo(index);
        const QRect r = w.DBGridMain->visualRect(index);
        QTest::mouseClick(w.DBGridMain->viewport(), Qt::LeftButton, {}, r.center());
    }

    static const TZaznamList &rows(const TFormMain &w) { return w.SORTED ? w.LPOMZAZNAMY : w.LZAZNAMY; }

    // The grid row (from 1) of a record id, 0 when not listed.
    static int rowOf(const TFormMain &w, qint64 id)
    {
        const TZaznamList &list = rows(w);
        for (int i = 0; i < list.size(); ++i)
            if (list[i].id == id)
                return i + 1;
        return 0;
    }

    // Every row's texts, as the grid shows them.
    static QList<QStringList> gridTexts(const TFormMain &w)
    {
        QList<QStringList> out;
        for (int r = 1; r <= w.gridModel()->rowCount(); ++r)
            out << w.gridRowTexts(r);
        return out;
    }
};

namespace {
const auto clickRow = &WindowProbe::clickRow;
const auto rows = &WindowProbe::rows;
const auto rowOf = &WindowProbe::rowOf;
const auto gridTexts = &WindowProbe::gridTexts;

int recordCount()
{
    return TestDb::direct().scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy")).toInt();
}
}

class TestActions : public QObject {
    Q_OBJECT
    std::unique_ptr<TFormMain> w;
    std::unique_ptr<ScriptedDialogsScope> dialogs;
    std::unique_ptr<CatalogueFolder> folder;
    Lookups lookups;
    QList<Arranged> arranged;

    ScriptedDialogs &d() { return **dialogs; }

    TFormMain &open()
    {
        w = std::make_unique<TFormMain>(TestDb::settings());
        w->show();
        return *w;
    }

    // `count` records with distinct data and scan pictures in distinct colours.
    void arrangeCatalogue(int count, int16_t reklama = 0)
    {
        lookups = storeLookups();
        for (int k = 0; k < count; ++k) {
            TZaznam z = TestDb::sampleRecord(1 + k % 2, QStringLiteral("r%1").arg(k, 2, 10, QLatin1Char('0')));
            z.reklama = reklama;
            z.znacka = static_cast<int16_t>(1 + k % 3);
            z.sarze = QStringLiteral("L%1").arg(k);
            if (isSpecialCodeBrand(lookups.znacky.value(z.znacka)))
                z.labelKod = 1;   // the editor asks for the code of such a brand
            add(z, colourOf(k));
        }
    }

    Arranged &add(const TZaznam &z, const QColor &colour, bool files = true)
    {
        Arranged a{TestDb::addRecord(z), z, nameOf(z, lookups), colour};
        a.record.id = static_cast<int32_t>(a.id);
        if (files)
            writeScans(a.name, colour);
        arranged << a;
        return arranged.last();
    }

    const Arranged *byId(qint64 id) const
    {
        for (const Arranged &a : arranged)
            if (a.id == id)
                return &a;
        return nullptr;
    }

    // The arranged record of the grid's current row.
    const Arranged *current() const
    {
        const std::optional<TZaznam> z = w->selectedRecord();
        return z ? byId(z->id) : nullptr;
    }

    void verifyPreviewShows(const Arranged &a)
    {
        QCOMPARE(w->FILENAME, a.name);
        QVERIFY(w->Image1->isVisible());
        QVERIFY2(near(centreColour(w->Image1), a.colour), qPrintable(centreColour(w->Image1).name()));
    }

private slots:
    void initTestCase() { TestDb::prepare(); }
    void init()
    {
        TestDb::reset();
        arranged.clear();
        folder = std::make_unique<CatalogueFolder>();
        dialogs = std::make_unique<ScriptedDialogsScope>();
    }
    void cleanup()
    {
        w.reset();
        dialogs.reset();
        folder.reset();
    }

    // ---------------------------------------------------------------- selection

    void clickShowsThatRecord_data()
    {
        QTest::addColumn<bool>("sortedView");
        QTest::newRow("whole collection") << false;
        QTest::newRow("brand filter (SORTED)") << true;
    }
    void clickShowsThatRecord()
    {
        QFETCH(bool, sortedView);
        arrangeCatalogue(9);
        TFormMain &f = open();
        if (sortedView) {
            f.MenuItem2_2->trigger();
            f.DBLookupComboBox2->setCurrentText(QStringLiteral("Tiger"));
            QVERIFY(f.SORTED);
            QCOMPARE(f.DBGridMain->model()->rowCount(), 3);
            QVERIFY(f.LPOMZAZNAMY.size() != f.LZAZNAMY.size());
        } else {
            f.MenuItem2_1->trigger();
            QVERIFY(!f.SORTED);
            QCOMPARE(f.DBGridMain->model()->rowCount(), 9);
        }
        QVERIFY(!f.Image1->isVisible());
        QVERIFY(!f.EditBtnMain->isEnabled());

        const qint64 before = Database::main().statementCount();
        const int n = f.DBGridMain->model()->rowCount();
        for (int k = n; k >= 1; --k) {
            clickRow(f, k);
            QCOMPARE(f.recordNumber(), k);
            const Arranged *a = byId(rows(f)[k - 1].id);
            QVERIFY(a);
            // The row shows that record, and the preview its thumbnail.
            QCOMPARE(f.gridRowTexts(k).value(13), a->record.osobniID);
            verifyPreviewShows(*a);
        }
        // A click outside the exchange view runs no statement.
        QCOMPARE(Database::main().statementCount(), before);
        QVERIFY(f.EditBtnMain->isEnabled());
        QVERIFY(f.DeleteBtnMain->isEnabled());
        QVERIFY(f.MenuItem1_2->isEnabled());
        QVERIFY(f.MenuItem1_3->isEnabled());
        QVERIFY(d().messages.isEmpty());
    }

    void missingThumbnail()
    {
        arrangeCatalogue(3);
        QFile::remove(ScanFiles::thumbPath(arranged[1].name));
        TFormMain &f = open();
        f.MenuItem2_1->trigger();
        const int without = rowOf(f, arranged[1].id);
        QVERIFY(without >= 1);

        // Nothing selected yet: the preview stays hidden, edit stays off,
        // but the record can be deleted.
        clickRow(f, without);
        QCOMPARE(d().messages, QStringList{QStringLiteral("Nepodařilo se načíst scan!")});
        QVERIFY(!f.Image1->isVisible());
        QVERIFY(!f.EditBtnMain->isEnabled());
        QVERIFY(f.DeleteBtnMain->isEnabled());
        QCOMPARE(f.FILENAME, arranged[1].name);

        // After a good selection the preview does not go on showing the
        // other record: it is hidden, edit is off, delete acts on this row.
        d().clear();
        const int other = without == 1 ? 2 : 1;
        clickRow(f, other);
        QVERIFY(f.Image1->isVisible());
        clickRow(f, without);
        QCOMPARE(d().messages, QStringList{QStringLiteral("Nepodařilo se načíst scan!")});
        QVERIFY(!f.Image1->isVisible());
        QVERIFY(!f.EditBtnMain->isEnabled());
        QVERIFY(!f.MenuItem1_2->isEnabled());
        QVERIFY(f.DeleteBtnMain->isEnabled());
        QVERIFY(f.MenuItem1_3->isEnabled());
        d().clear();
        d().answers << true;
        f.DeleteBtnMain->click();
        QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy WHERE id=?"), {arranged[1].id}).toInt(), 0);
        QCOMPARE(recordCount(), 2);
    }

    // ---------------------------------------------------------------- piece count

    void pieceCount()
    {
        lookups = storeLookups();
        // Kind A three times (differing only in batch), kind B twice, C once.
        TZaznam a = TestDb::sampleRecord(1, QStringLiteral("a"));
        a.znacka = 2;
        for (int i = 0; i < 3; ++i) {
            a.sarze = QStringLiteral("A%1").arg(i);
            add(a, colourOf(i));
        }
        TZaznam b = TestDb::sampleRecord(2, QStringLiteral("b"));
        add(b, colourOf(5));
        b.sarze = QStringLiteral("B2");
        const qint64 secondB = add(b, colourOf(6)).id;
        add(TestDb::sampleRecord(1, QStringLiteral("c")), colourOf(7));

        TFormMain &f = open();
        f.MenuItem2_3->trigger();
        QVERIFY(f.TRADE);
        QCOMPARE(f.DBGridMain->model()->rowCount(), 2);
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("2"));

        QMap<QString, QString> expected = {{QStringLiteral("a"), QStringLiteral("3")},
                                           {QStringLiteral("b"), QStringLiteral("2")}};
        for (int k = 1; k <= 2; ++k) {
            const qint64 before = Database::main().statementCount();
            clickRow(f, k);
            QCOMPARE(Database::main().statementCount(), before + 1);
            QCOMPARE(f.StaticTextPocet1->text(), expected.value(rows(f)[k - 1].osobniID));
            QVERIFY(f.StaticTextPocet1->isVisible());
            QVERIFY(f.LabelPocet1->isVisible());
            // The grid keeps its rows and stays on the clicked one.
            QCOMPARE(f.recordNumber(), k);
            QCOMPARE(f.DBGridMain->model()->rowCount(), 2);
            QCOMPARE(f.FILENAME, nameOf(rows(f)[k - 1], lookups));
        }

        // A kind that is no longer held twice (changed elsewhere): its one piece.
        TestDb::direct().exec(QStringLiteral("UPDATE zaznamy SET osobniID='x' WHERE id=?"), {secondB});
        const int rowB = rows(f)[0].osobniID == QLatin1String("b") ? 1 : 2;
        clickRow(f, rowB);
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("1"));

        // Outside the exchange view a click leaves the figure the view set.
        f.MenuItem2_2->trigger();
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("6"));
        const qint64 before = Database::main().statementCount();
        clickRow(f, 1);
        clickRow(f, 4);
        QCOMPARE(f.StaticTextPocet1->text(), QStringLiteral("6"));
        QCOMPARE(Database::main().statementCount(), before);
        QVERIFY(d().messages.isEmpty());
    }

    // ---------------------------------------------------------------- keys

    void keys_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("row");          // the row afterwards (-1: the last one)
        QTest::addColumn<bool>("previewed");   // the preview shows that row (else nothing is selected)

        const int none = Qt::NoModifier;
        QTest::newRow("down") << 2 << int(Qt::Key_Down) << none << 3 << true;
        QTest::newRow("up") << 3 << int(Qt::Key_Up) << none << 2 << true;
        QTest::newRow("down on the last row") << -1 << int(Qt::Key_Down) << none << -1 << true;
        QTest::newRow("up on the first row") << 1 << int(Qt::Key_Up) << none << 1 << true;
        QTest::newRow("tab") << 2 << int(Qt::Key_Tab) << none << 3 << true;
        QTest::newRow("shift+tab") << 3 << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << 2 << true;
        QTest::newRow("tab on the last row") << -1 << int(Qt::Key_Tab) << none << -1 << true;
        QTest::newRow("end") << 2 << int(Qt::Key_End) << none << -1 << true;
        QTest::newRow("home") << 4 << int(Qt::Key_Home) << none << 1 << true;
        QTest::newRow("page down") << 1 << int(Qt::Key_PageDown) << none << -2 << false;
    }
    void keys()
    {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, row);
        QFETCH(bool, previewed);

        arrangeCatalogue(40);
        TFormMain &f = open();
        f.MenuItem2_1->trigger();
        const int n = f.DBGridMain->model()->rowCount();
        if (start < 0)
            start = n;
        clickRow(f, start);
        f.DBGridMain->setFocus();
        const Arranged *startRecord = current();
        QVERIFY(startRecord);
        const qint64 before = Database::main().statementCount();

        QTest::keyClick(f.DBGridMain, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        const int now = f.recordNumber();
        if (row == -1)
            QCOMPARE(now, n);
        else if (row == -2)
            QVERIFY(now > start + 1);   // a page further
        else
            QCOMPARE(now, row);
        const Arranged *a = current();
        QVERIFY(a);
        // The grid keeps the whole row selected.
        QCOMPARE(f.DBGridMain->selectionModel()->selectedRows().value(0).row(), now - 1);
        if (previewed) {
            verifyPreviewShows(*a);
            QVERIFY(f.EditBtnMain->isEnabled());
        } else {
            // The preview would show another record than the current row's.
            QVERIFY(!f.Image1->isVisible());
            QVERIFY(!f.EditBtnMain->isEnabled());
            QVERIFY(!f.DeleteBtnMain->isEnabled());
        }
        QCOMPARE(Database::main().statementCount(), before);
        QVERIFY(d().messages.isEmpty());
    }

    // Delete asks as "🗑" does; F5 reads the listing again, keeping the row;
    // Ctrl+F puts the cursor into "Hledat" (opening the filter panel); the
    // grid's context menu (also on the Menu key) offers the row's actions
    // and copies its shown texts.
    void everydayKeys()
    {
        arrangeCatalogue(6);
        TFormMain &f = open();
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        f.MenuItem2_1->trigger();
        clickRow(f, 3);
        const Arranged row3 = *current();
        f.DBGridMain->setFocus();

        d().answers = {false};
        QTest::keyClick(f.DBGridMain, Qt::Key_Delete);
        QCOMPARE(d().confirmations.size(), 1);
        QVERIFY(d().confirmations.first().startsWith(QStringLiteral("ODSTRANIT!|Opravdu smazat záznam?")));
        QCOMPARE(recordCount(), 6);
        d().answers = {true};
        QTest::keyClick(f.DBGridMain, Qt::Key_Delete);
        QCOMPARE(recordCount(), 5);
        QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy WHERE id=%1").arg(row3.id)).toInt(), 0);

        // Another collector's new can appears on F5; the grid stays on its row.
        clickRow(f, 2);
        const qint64 second = current()->id;
        TZaznam z = TestDb::sampleRecord(1, QStringLiteral("zz"));
        z.znacka = 3;
        add(z, Qt::darkGreen);
        QTest::keyClick(&f, Qt::Key_F5);
        QCOMPARE(f.gridModel()->rowCount(), 6);
        QCOMPARE(f.recordNumber(), 2);
        QCOMPARE(current()->id, second);
        QVERIFY(f.selectionIsCurrent());

        QTest::keyClick(&f, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(f.EditHledat->isVisible());
        QCOMPARE(QApplication::focusWidget(), f.EditHledat);

        // The context menu of the current row.
        clickRow(f, 1);
        QMenu *menu = f.gridContextMenu();
        QStringList captions;
        for (QAction *a : menu->actions())
            if (!a->isSeparator()) {
                captions << a->text();
                QVERIFY2(a->isEnabled(), qPrintable(a->text()));
            }
        QCOMPARE(captions, (QStringList{"Upravit", "Smazat", "Plná velikost scanu", "Kopírovat"}));
        QVERIFY(!f.DBGridMain->isColumnHidden(4));
        f.MenuItem2_4_items[4]->trigger();   // a hidden column is not copied
        QVERIFY(f.DBGridMain->isColumnHidden(4));
        menu->findChild<QAction *>(QStringLiteral("GridMenuKopirovat"))->trigger();
        const QStringList all = f.gridRowTexts(1);
        QStringList shown;
        for (int c = 0; c < all.size(); ++c)
            if (!f.DBGridMain->isColumnHidden(c))
                shown << all[c];
        QVERIFY(!shown.contains(all[4]) || all.count(all[4]) > 1);
        QCOMPARE(QGuiApplication::clipboard()->text(), shown.join(QLatin1Char('\t')));
        delete menu;

        f.DBGridMain->setFocus();
        QTest::keyClick(f.DBGridMain, Qt::Key_Menu);
        QMenu *popup = f.findChild<QMenu *>(QStringLiteral("GridMenu"));
        QVERIFY(popup && popup->isVisible());
        popup->close();
        QCOMPARE(d().messages, QStringList{QStringLiteral("Záznam odstraněn.")});
    }

    // A message box without a title of its own carries the program's name.
    void boxesCarryTheProgramsName()
    {
        QString title;
        auto ran = whenModal<QMessageBox>([&](QMessageBox *box) {
            title = box->windowTitle();
            box->accept();
        });
        QtDialogs().message(nullptr, QStringLiteral("zkouška"));
        QVERIFY(*ran);
        QCOMPARE(title, QStringLiteral("Sbírka plechovek"));
    }

    // ---------------------------------------------------------------- edit

    void enterEditsThatRow()
    {
        arrangeCatalogue(8);
        TFormMain &f = open();
        f.MenuItem2_1->trigger();
        clickRow(f, 5);
        const Arranged row5 = *current();

        TZaznam shown;
        QString title, oldName, savedName, editorName;
        auto mode = TFormNovyZaznam::RecordMode::Insert;
        bool buttonsHidden = false, pictureShown = false, loaded = false;
        QColor pictureColour;
        auto ran = whenModal<TFormNovyZaznam>([&](TFormNovyZaznam *e) {
            shown = e->LZAZNAM;
            title = e->windowTitle();
            mode = e->STATUSRADKU;
            oldName = e->OLDFILENAME;
            savedName = e->ULOZENEFILENAME;
            editorName = e->FILENAME;
            loaded = e->NACTENYOBRAZEK;
            buttonsHidden = e->OpenFileBtn->isHidden() && e->OpenFromFileBtn->isHidden();
            pictureShown = e->Image1->isVisible();
            pictureColour = centreColour(e->Image1);
            e->close();
        });
        f.DBGridMain->setFocus();
        QTest::keyClick(f.DBGridMain, Qt::Key_Return);

        QVERIFY(*ran);
        QCOMPARE(shown.id, row5.record.id);
        QCOMPARE(shown.sarze, row5.record.sarze);
        QCOMPARE(title, QStringLiteral("Upravení záznamu"));
        QCOMPARE(mode, TFormNovyZaznam::RecordMode::Update);
        QCOMPARE(editorName, row5.name);
        QCOMPARE(oldName, row5.name);
        QCOMPARE(savedName, row5.name);
        QVERIFY(loaded);
        QVERIFY(buttonsHidden);
        QVERIFY(pictureShown);
        QVERIFY(near(pictureColour, row5.colour));
        // Back on row 5, the preview on the record's scan.
        QCOMPARE(f.recordNumber(), 5);
        QCOMPARE(current()->id, row5.id);
        verifyPreviewShows(row5);
        QVERIFY(d().messages.isEmpty());
    }

    void editSavedShowsNewScan()
    {
        arrangeCatalogue(4);
        TFormMain &f = open();
        f.MenuItem2_1->trigger();
        clickRow(f, 2);
        const Arranged row2 = *current();

        TZaznam changed = row2.record;
        changed.sarze = QStringLiteral("ZZ9");
        const QString newName = nameOf(changed, lookups);
        auto ran = whenModal<TFormNovyZaznam>([&](TFormNovyZaznam *e) {
            e->EditSarze->setText(QStringLiteral("ZZ9"));
            e->PostBtnClick();
            e->close();
        });
        f.EditBtnMain->click();
        QVERIFY(*ran);
        QVERIFY2(d().messages.contains(QStringLiteral("✔ ZÁZNAM BYL ÚSPĚŠNĚ UPRAVEN ✔")), qPrintable(d().messages.join('|')));
        // The preview shows the scan under the saved name; the grid is on row 2.
        QCOMPARE(f.FILENAME, newName);
        QVERIFY(near(centreColour(f.Image1), row2.colour));
        QCOMPARE(f.recordNumber(), 2);
        QVERIFY(QFile::exists(ScanFiles::thumbPath(newName)));
        QVERIFY(!QFile::exists(ScanFiles::thumbPath(row2.name)));
        // The listing was reloaded.
        bool found = false;
        for (const TZaznam &z : f.LZAZNAMY)
            found |= z.id == row2.id && z.sarze == QLatin1String("ZZ9");
        QVERIFY(found);
    }

    void editWithoutThumbnail()
    {
        arrangeCatalogue(3);
        TFormMain &f = open();
        f.MenuItem2_1->trigger();
        clickRow(f, 2);
        const Arranged row2 = *current();
        QFile::remove(ScanFiles::thumbPath(row2.name));

        auto ran = whenModal<TFormNovyZaznam>([](TFormNovyZaznam *e) { e->close(); }, 300);
        f.MenuItem1_2->trigger();
        QTest::qWait(400);
        // The editor is not shown; one message; the listing is reloaded and
        // the grid is back on the row.
        QVERIFY(!*ran);
        QCOMPARE(d().messages, QStringList{QStringLiteral("Nepodařilo se načíst soubor!")});
        QCOMPARE(f.recordNumber(), 2);
        QCOMPARE(f.FILENAME, row2.name);
    }

    // ---------------------------------------------------------------- new record

    void newRecord()
    {
        arrangeCatalogue(4);
        TFormMain &f = open();
        f.MenuItem2_3->trigger();   // exchange view (empty here)
        QVERIFY(f.TRADE);
        f.MenuItem2_1->trigger();
        clickRow(f, 3);
        f.TRADE = true;   // as if the exchange view were still shown

        QString title;
        auto mode = TFormNovyZaznam::RecordMode::Update;
        TZaznam fresh;
        auto ran = whenModal<TFormNovyZaznam>([&](TFormNovyZaznam *e) {
            title = e->windowTitle();
            mode = e->STATUSRADKU;
            fresh = e->LZAZNAM;
            // What a save leaves behind: a stored record sorted first.
            TZaznam z = TestDb::sampleRecord(2, QStringLiteral("000"));
            TestDb::addRecord(z);
            e->close();
        });
        f.MenuItem1_1->trigger();
        QVERIFY(*ran);
        QCOMPARE(title, QStringLiteral("Vložení nového záznamu"));
        QCOMPARE(mode, TFormNovyZaznam::RecordMode::Insert);
        QCOMPARE(fresh.id, 0);
        QCOMPARE(fresh.znacka, int16_t(-1));
        QVERIFY(!f.TRADE);
        QCOMPARE(f.DBGridMain->model()->rowCount(), 5);
        QCOMPARE(f.LZAZNAMY.size(), 5);
        QCOMPARE(f.recordNumber(), 1);
        QCOMPARE(f.selectedRecord()->osobniID, QStringLiteral("000"));
    }

    // ---------------------------------------------------------------- delete

    void deleteAnswers_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("files");
        QTest::newRow("no") << false << true;
        QTest::newRow("yes") << true << true;
        QTest::newRow("yes, no scan files") << true << false;
    }
    void deleteAnswers()
    {
        QFETCH(bool, yes);
        QFETCH(bool, files);
        arrangeCatalogue(5);
        TFormMain &f = open();
        f.MenuItem2_1->trigger();
        clickRow(f, 3);
        const Arranged victim = *current();
        if (!files) {
            QFile::remove(ScanFiles::thumbPath(victim.name));
            QFile::remove(ScanFiles::fullPath(victim.name));
        }
        d().answers << yes;
        f.DeleteBtnMain->click();

        // The question names the can: brand, variant, size and personal id.
        const TZaznam &v = victim.record;
        QCOMPARE(d().confirmations, QStringList{QStringLiteral("ODSTRANIT!|Opravdu smazat záznam?\n\n%1 %2 %3, osobní ID %4")
                                                    .arg(lookups.znacky.value(v.znacka), lookups.varianty.value(v.varianta),
                                                         lookups.velikosti.value(v.velikost), v.osobniID)});
        const bool stored =
            TestDb::direct().scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy WHERE id=?"), {victim.id}).toInt() == 1;
        if (!yes) {
            QVERIFY(stored);
            QCOMPARE(recordCount(), 5);
            QVERIFY(d().messages.isEmpty());
            QVERIFY(QFile::exists(ScanFiles::thumbPath(victim.name)));
            QVERIFY(QFile::exists(ScanFiles::fullPath(victim.name)));
            QCOMPARE(f.recordNumber(), 3);
            return;
        }
        QVERIFY(!stored);
        QCOMPARE(recordCount(), 4);
        QCOMPARE(d().messages, QStringList{QStringLiteral("Záznam odstraněn.")});
        QVERIFY(!QFile::exists(ScanFiles::thumbPath(victim.name)));
        QVERIFY(!QFile::exists(ScanFiles::fullPath(victim.name)));
        // Every other record keeps its pictures.
        for (const Arranged &a : arranged)
            if (a.id != victim.id)
                QVERIFY(QFile::exists(ScanFiles::thumbPath(a.name)) && QFile::exists(ScanFiles::fullPath(a.name)));
        // The row is gone from the listing; the grid stays on its row.
        QCOMPARE(f.DBGridMain->model()->rowCount(), 4);
        QCOMPARE(f.LZAZNAMY.size(), 4);
        QCOMPARE(f.recordNumber(), 3);
    }

    void deleteKeepsSharedScan()
    {
        lookups = storeLookups();
        TZaznam twin = TestDb::sampleRecord(1, QStringLiteral("tw"));
        add(twin, Qt::blue);
        add(twin, Qt::blue, false);   // identical data: the same scan name, the same files
        add(TestDb::sampleRecord(2, QStringLiteral("zz")), Qt::green);
        const QString name = arranged[0].name;
        QCOMPARE(arranged[1].name, name);

        TFormMain &f = open();
        f.MenuItem2_1->trigger();
        clickRow(f, rowOf(f, arranged[0].id));
        d().defaultAnswer = true;
        f.DeleteBtnMain->click();
        QCOMPARE(recordCount(), 2);
        QCOMPARE(d().messages, QStringList{QStringLiteral("Záznam odstraněn.")});
        QVERIFY(QFile::exists(ScanFiles::thumbPath(name)));
        QVERIFY(QFile::exists(ScanFiles::fullPath(name)));

        // The last of the two takes the pictures with it.
        clickRow(f, rowOf(f, arranged[1].id));
        QCOMPARE(f.FILENAME, name);
        f.MenuItem1_3->trigger();
        QCOMPARE(recordCount(), 1);
        QVERIFY(!QFile::exists(ScanFiles::thumbPath(name)));
        QVERIFY(!QFile::exists(ScanFiles::fullPath(name)));
        QVERIFY(QFile::exists(ScanFiles::thumbPath(arranged[2].name)));
    }

    // The record actions act on the record the preview shows, which is the
    // grid's current row. Home and End select the row they go to; Page Down
    // moves the current row away from the previewed record, and the actions
    // are off until a row is selected again.
    void deleteActsOnCurrentRow_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("home") << int(Qt::Key_Home);
        QTest::newRow("page down") << int(Qt::Key_PageDown);
    }
    void deleteActsOnCurrentRow()
    {
        QFETCH(int, key);
        arrangeCatalogue(40);
        TFormMain &f = open();
        f.MenuItem2_1->trigger();
        clickRow(f, 4);
        const Arranged previewed = *current();
        f.DBGridMain->setFocus();
        QTest::keyClick(f.DBGridMain, Qt::Key(key));
        const Arranged now = *current();
        QVERIFY(now.id != previewed.id);

        if (key == Qt::Key_Home)
            verifyPreviewShows(now);
        d().answers << true;
        f.DeleteBtnMainClick();
        if (key == Qt::Key_Home) {
            QCOMPARE(d().confirmations.size(), 1);
            QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy WHERE id=?"), {now.id}).toInt(), 0);
            QVERIFY(!QFile::exists(ScanFiles::thumbPath(now.name)));
        } else {
            QVERIFY(!f.Image1->isVisible());
            QVERIFY(!f.DeleteBtnMain->isEnabled());
            QVERIFY(d().confirmations.isEmpty());
            QCOMPARE(recordCount(), 40);
        }
        QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy WHERE id=?"), {previewed.id}).toInt(), 1);
        QVERIFY(QFile::exists(ScanFiles::thumbPath(previewed.name)));
    }

    // After a reload that puts another record on the current row, nothing is
    // selected: the preview is hidden and the record actions are off until
    // the user selects a row again; a second Delete deletes nothing.
    void reloadEndsSelection_data()
    {
        QTest::addColumn<QString>("reload");
        for (const char *r : {"delete", "Refresh", "Reklamní", "edit", "new record"})
            QTest::newRow(r) << QString::fromLatin1(r);
    }
    void reloadEndsSelection()
    {
        QFETCH(QString, reload);
        // Advertising cans, so that ticking "Reklamní" keeps them listed.
        arrangeCatalogue(6, reload == QLatin1String("Reklamní") ? 1 : 0);
        TFormMain &f = open();
        if (reload == QLatin1String("Reklamní"))
            f.MenuItem2_2->trigger();
        else
            f.MenuItem2_1->trigger();
        // Row 1 stays current after a reload; the edited can leaves it.
        const bool edit = reload == QLatin1String("edit");
        clickRow(f, edit ? 1 : 3);
        const Arranged chosen = *current();
        QVERIFY(f.DeleteBtnMain->isEnabled());

        if (reload == QLatin1String("delete")) {
            d().answers << true;
            f.DeleteBtnMain->click();
            QCOMPARE(recordCount(), 5);
        } else if (reload == QLatin1String("Refresh")) {
            f.Refresh();
        } else if (reload == QLatin1String("Reklamní")) {
            f.CheckBox1->setChecked(true);
        } else if (reload == QLatin1String("edit")) {
            // Another brand moves the can to the end of the listing.
            auto ran = whenModal<TFormNovyZaznam>([](TFormNovyZaznam *e) {
                const int tiger = e->DBLookupComboBox1->findText(QStringLiteral("Tiger"));
                e->DBLookupComboBox1->setCurrentIndex(tiger);
                emit e->DBLookupComboBox1->activated(tiger);
                e->PostBtnClick();
                e->close();
            });
            f.EditBtnMain->click();
            QVERIFY(*ran);
            QVERIFY2(d().messages.contains(QStringLiteral("✔ ZÁZNAM BYL ÚSPĚŠNĚ UPRAVEN ✔")), qPrintable(d().messages.join('|')));
            QCOMPARE(f.recordNumber(), 1);
        } else {
            auto ran = whenModal<TFormNovyZaznam>([](TFormNovyZaznam *e) { e->close(); });
            f.MenuItem1_1->trigger();
            QVERIFY(*ran);
        }
        QVERIFY(current());
        QVERIFY(current()->id != chosen.id);
        QVERIFY(!f.Image1->isVisible());
        QVERIFY(!f.EditBtnMain->isEnabled());
        QVERIFY(!f.DeleteBtnMain->isEnabled());
        QVERIFY(!f.MenuItem1_2->isEnabled());
        QVERIFY(!f.MenuItem1_3->isEnabled());

        // The handlers themselves do nothing without a selection either.
        const int count = recordCount();
        d().clear();
        d().defaultAnswer = true;
        auto editor = whenModal<TFormNovyZaznam>([](TFormNovyZaznam *e) { e->close(); }, 300);
        f.DeleteBtnMainClick();
        f.EditBtnMainClick();
        QTest::qWait(400);
        QVERIFY(!*editor);
        QVERIFY(d().confirmations.isEmpty());
        QCOMPARE(recordCount(), count);

        // Selecting a row again turns them back on, for that row.
        clickRow(f, 2);
        verifyPreviewShows(*current());
        QVERIFY(f.EditBtnMain->isEnabled());
        QVERIFY(f.DeleteBtnMain->isEnabled());
    }

    // With every column hidden, a click on the row indicator selects that
    // row, and Down with no current row goes to the first row.
    void allColumnsHidden()
    {
        arrangeCatalogue(5);
        TFormMain &f = open();
        for (QAction *item : f.MenuItem2_4_items)
            if (item->isChecked())
                item->trigger();
        f.MenuItem2_1->trigger();
        QHeaderView *indicator = f.DBGridMain->verticalHeader();
        QTest::mouseClick(indicator->viewport(), Qt::LeftButton, {},
                          QPoint(indicator->width() / 2, indicator->sectionViewportPosition(2) + 5));
        QCOMPARE(f.recordNumber(), 3);
        verifyPreviewShows(*current());
        QVERIFY(f.DeleteBtnMain->isEnabled());

        f.DBGridMain->setCurrentIndex(QModelIndex());
        QCOMPARE(f.recordNumber(), 0);
        f.DBGridMain->setFocus();
        QTest::keyClick(f.DBGridMain, Qt::Key_Down);
        QCOMPARE(f.recordNumber(), 1);
        verifyPreviewShows(*current());
        QTest::keyClick(f.DBGridMain, Qt::Key_Down);
        QCOMPARE(f.recordNumber(), 2);
        verifyPreviewShows(*current());
        QVERIFY(d().messages.isEmpty());
    }

    void deleteInEmptiedListing()
    {
        lookups = storeLookups();
        add(TestDb::sampleRecord(1, QStringLiteral("only")), Qt::red);
        TFormMain &f = open();
        f.MenuItem2_1->trigger();
        clickRow(f, 1);
        d().defaultAnswer = true;
        f.DeleteBtnMain->click();
        QCOMPARE(recordCount(), 0);
        QCOMPARE(f.DBGridMain->model()->rowCount(), 0);
        // The button is still enabled, but there is no row left to act on.
        d().clear();
        d().defaultAnswer = true;
        f.DeleteBtnMain->click();
        f.EditBtnMain->click();
        QTest::keyClick(f.DBGridMain, Qt::Key_Down);
        QVERIFY(d().confirmations.isEmpty());
        QVERIFY(d().messages.isEmpty());
    }

    // ---------------------------------------------------------------- full-size scan

    void fullSizeWindow_data()
    {
        QTest::addColumn<bool>("onPicture");
        QTest::newRow("click on the picture") << true;
        QTest::newRow("click on the window") << false;
    }
    void fullSizeWindow()
    {
        QFETCH(bool, onPicture);
        arrangeCatalogue(3);
        TFormMain &f = open();
        f.MenuItem2_1->trigger();
        clickRow(f, 2);
        const Arranged row2 = *current();

        QString title;
        QSize client, picture, stretched;
        QColor colour;
        bool closed = false, stored = false;
        auto ran = whenModal<TFormCelyObraz>([&](TFormCelyObraz *v) {
            stored = f.FORMCELYOBRAZ == v;
            title = v->windowTitle();
            client = v->size();
            picture = v->Image1->pixmap().size();
            colour = centreColour(v->Image1);
            // Larger window, other proportions: the picture follows, aspect kept.
            v->resize(900, 300);
            stretched = v->Image1->pixmap().size();
            if (onPicture)
                QTest::mouseClick(v->Image1, Qt::LeftButton, {}, v->Image1->rect().center());
            else
                QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(2, 2));
            closed = !v->isVisible();
            if (!closed)
                v->reject();
        });
        QTest::mouseClick(f.Image1, Qt::LeftButton, {}, f.Image1->rect().center());
        QVERIFY(*ran);
        QVERIFY(stored);
        QCOMPARE(title, QStringLiteral("Plná velikost scanu"));
        QCOMPARE(client, QSize(600, 400));
        QVERIFY2(near(colour, fullColourOf(row2.colour)), qPrintable(colour.name()));
        QCOMPARE(picture, QSize(533, 400));     // 80 x 60 in 600 x 400
        QCOMPARE(stretched, QSize(400, 300));   // 80 x 60 in 900 x 300
        QVERIFY(closed);
        QCOMPARE(f.FORMCELYOBRAZ, nullptr);
        QVERIFY(d().messages.isEmpty());
    }

    void fullSizeMissing()
    {
        arrangeCatalogue(2);
        TFormMain &f = open();
        f.MenuItem2_1->trigger();
        clickRow(f, 1);
        QFile::remove(ScanFiles::fullPath(current()->name));
        auto ran = whenModal<TFormCelyObraz>([](TFormCelyObraz *v) { v->reject(); }, 300);
        QTest::mouseClick(f.Image1, Qt::LeftButton, {}, f.Image1->rect().center());
        QTest::qWait(400);
        QVERIFY(!*ran);
        QCOMPARE(d().messages, QStringList{QStringLiteral("Nepodařilo se načíst scan!")});
        QCOMPARE(f.FORMCELYOBRAZ, nullptr);
    }

    // Only the left button opens the full-size scan.
    void previewOpensOnLeftButton_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("opens");
        QTest::newRow("left") << int(Qt::LeftButton) << true;
        QTest::newRow("right") << int(Qt::RightButton) << false;
        QTest::newRow("middle") << int(Qt::MiddleButton) << false;
    }
    void previewOpensOnLeftButton()
    {
        QFETCH(int, button);
        QFETCH(bool, opens);
        arrangeCatalogue(2);
        TFormMain &f = open();
        f.MenuItem2_1->trigger();
        clickRow(f, 1);
        auto ran = whenModal<TFormCelyObraz>([](TFormCelyObraz *v) { v->reject(); }, 300);
        QTest::mouseClick(f.Image1, Qt::MouseButton(button), {}, f.Image1->rect().center());
        QTest::qWait(400);
        QCOMPARE(*ran, opens);
        QVERIFY(d().messages.isEmpty());
    }

    void editorFullSizeView()
    {
        arrangeCatalogue(3);
        TFormMain &f = open();
        f.MenuItem2_1->trigger();
        clickRow(f, 3);
        const Arranged row3 = *current();

        QColor colour;
        bool nested = false;
        auto ran = whenModal<TFormNovyZaznam>([&](TFormNovyZaznam *e) {
            auto inner = whenModal<TFormCelyObraz>([&](TFormCelyObraz *v) {
                colour = centreColour(v->Image1);
                QTest::mouseClick(v->Image1, Qt::LeftButton, {}, v->Image1->rect().center());
            });
            QTest::mouseClick(e->Image1, Qt::LeftButton, {}, e->Image1->rect().center());
            nested = *inner;
            e->close();
        });
        f.EditBtnMain->click();
        QVERIFY(*ran);
        QVERIFY(nested);
        QVERIFY2(near(colour, fullColourOf(row3.colour)), qPrintable(colour.name()));
        QVERIFY(d().messages.isEmpty());
    }

    // Pictures of the windows for looking at them (VZ_SCREENSHOTS=<folder>).
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("VZ_SCREENSHOTS");
        if (dir.isEmpty())
            QSKIP("VZ_SCREENSHOTS not set");
        lookups = storeLookups();
        for (int k = 0; k < 12; ++k) {
            TZaznam z = TestDb::sampleRecord(1 + k % 2, QStringLiteral("s%1").arg(k, 2, 10, QLatin1Char('0')));
            z.znacka = static_cast<int16_t>(1 + k % 3);
            Arranged &a = add(z, colourOf(k), false);
            // A can-like picture: a coloured body with a lighter top.
            QImage img(300, 420, QImage::Format_RGB32);
            img.fill(Qt::white);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(a.colour);
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(60, 40, 180, 340, 30, 30);
            p.setBrush(QColor(210, 210, 215));
            p.drawEllipse(60, 25, 180, 40);
            p.setPen(Qt::white);
            QFont font = p.font();
            font.setPixelSize(36);
            font.setBold(true);
            p.setFont(font);
            p.drawText(QRect(60, 150, 180, 80), Qt::AlignCenter, lookups.znacky.value(z.znacka));
            p.end();
            img.save(ScanFiles::fullPath(a.name), "jpeg", 90);
            img.save(ScanFiles::thumbPath(a.name), "jpeg", 20);
        }
        TFormMain &f = open();
        f.MenuItem2_1->trigger();
        clickRow(f, 4);
        QVERIFY(f.grab().save(dir + QStringLiteral("/actions-main-selected.png")));
        auto ran = whenModal<TFormCelyObraz>([&](TFormCelyObraz *v) {
            v->grab().save(dir + QStringLiteral("/actions-full-size.png"));
            v->reject();
        });
        QTest::mouseClick(f.Image1, Qt::LeftButton, {}, f.Image1->rect().center());
        QVERIFY(*ran);
    }

    // ------------------------------------------------ changes shown in place

    // A save or a delete changes the listings by that record only: the grid
    // stays on its row and scroll, and the grid and both arrays are then,
    // row for row, what reading everything again gives.
    void changesShownInPlace_data()
    {
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<QString>("change");
        for (const bool filtered : {false, true})
            for (const char *change : {"edit", "delete", "insert", "new lookup value"})
                QTest::addRow("%s, %s", filtered ? "brand filter" : "whole collection", change)
                    << filtered << QString::fromLatin1(change);
    }
    void changesShownInPlace()
    {
        QFETCH(bool, filtered);
        QFETCH(QString, change);
        arrangeCatalogue(150);
        TFormMain &f = open();
        f.resize(900, 400);
        if (filtered) {
            f.MenuItem2_2->trigger();
            f.DBLookupComboBox2->setCurrentText(QStringLiteral("Tiger"));
            QVERIFY(f.LPOMZAZNAMY.size() != f.LZAZNAMY.size());
        } else {
            f.MenuItem2_1->trigger();
        }
        const int n = f.gridModel()->rowCount();
        const int row = n / 2;
        clickRow(f, row);
        const Arranged chosen = *current();
        const int scroll = f.DBGridMain->verticalScrollBar()->value();
        QVERIFY(scroll > 0);

        if (change == QLatin1String("edit")) {
            // A new personal id moves the can elsewhere in the order.
            auto ran = whenModal<TFormNovyZaznam>([&](TFormNovyZaznam *e) {
                e->EditosobniID->setText(QStringLiteral("a00"));
                e->PostBtnClick();
                e->close();
            });
            f.EditBtnMain->click();
            QVERIFY(*ran);
            QVERIFY2(d().messages.contains(QStringLiteral("✔ ZÁZNAM BYL ÚSPĚŠNĚ UPRAVEN ✔")), qPrintable(d().messages.join('|')));
            QVERIFY(f.gridModel()->records().indexOfId(int32_t(chosen.id)) != row - 1);
        } else if (change == QLatin1String("delete")) {
            d().answers << true;
            f.DeleteBtnMain->click();
            QCOMPARE(f.gridModel()->rowCount(), n - 1);
            QCOMPARE(f.LZAZNAMY.indexOfId(int32_t(chosen.id)), -1);
        } else {
            // Stored as the editor stores it; texts that only the collation
            // tells apart ("Ch" sorts after "h", "Š" after "s").
            TZaznam z = chosen.record;
            z.osobniID = QStringLiteral("Ch9");
            z.sarze = QStringLiteral("Šarže");
            if (change == QLatin1String("new lookup value")) {
                TestDb::addLookup(QStringLiteral("znacky"), 50, QStringLiteral("Čert"));
                z.znacka = 50;
            }
            f.showRecordChanges({TestDb::addRecord(z)});
            QCOMPARE(f.LZAZNAMY.size(), qsizetype(recordCount()));
        }
        // The grid did not move.
        QCOMPARE(f.recordNumber(), std::min(row, f.gridModel()->rowCount()));
        QCOMPARE(f.DBGridMain->verticalScrollBar()->value(), scroll);

        const QList<QStringList> grid = gridTexts(f);
        const TZaznamList whole = f.LZAZNAMY, view = f.LPOMZAZNAMY, shown = f.gridModel()->records();
        f.Refresh();
        QCOMPARE(gridTexts(f), grid);
        QVERIFY(f.LZAZNAMY == whole);
        QVERIFY(f.LPOMZAZNAMY == view);
        QVERIFY(f.gridModel()->records() == shown);
    }

    // The counts beside a listing ("Pocet kusů ve sbírce", and in the time
    // view the averages per day and month) follow a save or a delete: they
    // are what choosing the view again shows.
    void countsFollowChanges_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("change");
        for (const char *view : {"Třídit sbírku", "Značky", "Časová", "date range", "Vyměnitelné"})
            for (const char *change : {"two added", "deleted"})
                QTest::addRow("%s, %s", view, change) << QString::fromUtf8(view) << QString::fromLatin1(change);
    }
    void countsFollowChanges()
    {
        QFETCH(QString, view);
        QFETCH(QString, change);
        arrangeCatalogue(6);
        add(arranged[0].record, colourOf(0), false);   // a second piece: one kind to exchange
        TFormMain &f = open();
        const std::function<void()> choose = [&f, view] {
            if (view == QStringLiteral("Třídit sbírku"))
                f.MenuItem2_2->trigger();
            else if (view == QStringLiteral("Značky"))
                f.MenuItem3_1Click();
            else if (view == QStringLiteral("Časová"))
                f.MenuItem3_4->trigger();
            else if (view == QStringLiteral("date range"))
                f.DateTimePickerDatvznOdChange();   // the range the pickers show, read again
            else
                f.MenuItem2_3->trigger();
        };
        if (view == QStringLiteral("date range")) {
            f.MenuItem3_4->trigger();
            f.DateTimePickerDatvznOd->setDate(QDate(2023, 12, 1));
        } else {
            choose();
        }
        auto figures = [&f] {
            QStringList out;
            for (QLabel *l : {f.StaticTextPocet1, f.StaticTextPocet9, f.StaticTextPocet10})
                out << (l->isVisible() ? l->text() : QString());
            return out;
        };
        const QStringList before = figures();
        QVERIFY(!before.first().isEmpty());

        if (change == QStringLiteral("two added")) {
            // Two more cans of the first two kinds (Monster and Big Shock!).
            f.showRecordChanges({TestDb::addRecord(arranged[0].record), TestDb::addRecord(arranged[1].record)});
        } else {
            clickRow(f, 1);
            d().answers << true;
            f.DeleteBtnMain->click();
            QVERIFY(d().messages.contains(QStringLiteral("Záznam odstraněn.")));
        }
        const QStringList shown = figures();
        choose();
        QCOMPARE(shown, figures());
        QVERIFY(figures() != before);
    }
};

QTEST_MAIN(TestActions)
#include "test_actions.moc"
