// The record editor on a real catalogue: filling the controls from a record,
// the controls writing back, lookup maintenance, edit mode, loading a scan
// by its name and the closing prompt.
#include "records/clock.h"
#include "connection/errors.h"
#include "lookups/lookupmaintenance.h"
#include "editor/formnovyzaznam.h"
#include "tests/uifixture.h"
#include "widgets/radiogroup.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

// Drives the record editor through its own widgets and then compares three places: the controls,
// the record held in LZAZNAM and the catalogue tables, read over a connection separate from the
// editor's. Questions, messages and file choices go to a scripted dialog object, renewed for each
// test: answers and pictures are queued before the action, and the shown texts are compared after
// it. The clock stands still at kNow. A choice in a combo box takes two steps, setCurrentIndex and
// then an emitted activated, since Qt sends that signal only for a user's own choice. The metatype
// lets whole records be test data.
Q_DECLARE_METATYPE(TZaznam)

namespace {
QDateTime day(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}
// The clock source returns this moment for the whole run, so a date of entry taken from the clock
// can be compared exactly.
const QDateTime kNow = QDateTime(QDate(2024, 6, 15), QTime(10, 30));


// A record that uses the code row, a production date and a place in a box. Its lookup ids are all
// 1, the first entry of each example list, and the shelf fields keep their defaults, so it
// complements the second example.
TZaznam firstExample()
{
    TZaznam z = TZaznam::fresh(day(2023, 1, 2));
    z.znacka = 1;
    z.varianta = 1;
    z.velikost = 1;
    z.jazyk = 1;
    z.vyroba = 1;
    z.potisk = 1;
    z.labelKod = 1;
    z.osobniID = "a01";
    z.sarze = "L123";
    z.datvyr = day(2018, 3, 14);
    z.energy = 1;
    z.reklama = 0;
    z.poskozeni = 1;
    z.barvatopu = "silver";
    z.topbotopen = 1;
    z.otevreny = 1;
    z.lokace = 2;
    z.boxID = "B2";
    z.boxPozice = "17";
    return z;
}
// The scan name expected for the first example: lookup ids appear as their texts and the date as
// day.month.year. Empty fields keep their separators, so the four underscores before B2 enclose
// the three unused shelf fields.
const QString kFirstName = "Monster_Ultra-500-CZ-a01-Ball_500_CZ_Ball_digital_NG01_L123__14.03.2018__1_0_1_silver_1_1_2____B2_17";

// The counterpart of the first example: second entries of the lists, no code (-1), no date of
// entry, a note, and a place on a shelf instead of in a box.
TZaznam secondExample()
{
    TZaznam z = TZaznam::fresh(day(2023, 1, 2));
    z.znacka = 2;
    z.varianta = 2;
    z.velikost = 2;
    z.jazyk = 2;
    z.vyroba = 2;
    z.potisk = 2;
    z.labelKod = -1;
    z.osobniID = "b";
    z.poznamka = "dárek";
    z.datvzn = NullDate::value();
    z.energy = 0;
    z.reklama = 1;
    z.poskozeni = 0;
    z.topbotopen = 0;
    z.otevreny = 0;
    z.lokace = 1;
    z.regal = "R1";
    z.radek = "3";
    z.sloupec = "12";
    return z;
}
// Between the print and the note stand the empty code and batch, hence three underscores; the
// three after the note enclose the two empty dates. The name ends in two separators because both
// box fields are empty.
const QString kSecondName = "Zenit_Mango-250-PL-b-P1_250_PL_P1_folie___dárek___0_1_0__0_0_1_R1_3_12__";

// Reads through the direct connection, so the result is what is stored, not what the editor has
// loaded. The order by ID matters to the callers: a value added under a higher id must come last,
// and a renamed one must keep its position. Table and column are put into the text because SQL
// identifiers can't be bound as values.
QStringList lookupTexts(const QString &table, const QString &column)
{
    QStringList out;
    TestDb::direct().forEachRow(QStringLiteral("SELECT %1 FROM %2 ORDER BY ID").arg(column, table), {},
                                [&](const QSqlQuery &q) { out << q.value(0).toString(); });
    return out;
}

QStringList items(QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// The editor shows by this colour whether a date is set: blue for a set one, black for none.
QColor labelColour(QLabel *l)
{
    return l->palette().color(QPalette::WindowText);
}

// Closes whatever modal window is open as soon as the event loop runs.
void closeNextModal()
{
    // The timer has to be started before the modal window opens, because opening it blocks the
    // caller; the shot then fires inside the window's own event loop. If no modal window is open
    // at that moment, nothing happens.
    QTimer::singleShot(0, [] {
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    });
}
}

class TestEditor : public QObject {
    Q_OBJECT
    std::unique_ptr<ScriptedDialogsScope> d;
    // Valid only between init and cleanup. The first star reaches the scope object, the second the
    // script it holds.
    ScriptedDialogs &dlg() { return **d; }

    // Opens an editor on a stored record the way the main window does for an update.
    std::unique_ptr<TFormNovyZaznam> openForUpdate(const TZaznam &z)
    {
        // The record is handed over directly and needn't be in the database, so most tests pass
        // one that was never stored. A test that saves must store it first and set its id, as
        // addedValueIsChosen does. The scan is taken after the record is in place.
        auto e = std::make_unique<TFormNovyZaznam>();
        e->prepareUpdate(z);
        e->takeStoredScan();
        return e;
    }

private slots:
    void initTestCase()
    {
        // The main connection is opened once on the prepared catalogue and serves the editors of
        // every test; init only resets the data under it.
        TestDb::prepare();
        Database::main().open(TestDb::settings());
        Clock::setSource([] { return kNow; });
    }
    void init()
    {
        TestDb::reset();
        d = std::make_unique<ScriptedDialogsScope>();
    }
    // Ends the script together with its test, so answers or pictures left in the queue can't reach
    // the next one.
    void cleanup() { d.reset(); }

    // A screen reader reads every text the editor shows, also in edit mode
    // with the maintenance rows open.
    void textsOnAccessibilityTree()
    {
        TestDb::addExampleLookups();
        TFormNovyZaznam e;
        e.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e));
        QStringList missing = textsMissingFromAccessibility(&e);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String(", "))));
        // Edit mode brings up controls that were hidden during the first check, so the same search
        // runs again.
        e.MenuItem1_2->trigger();
        missing = textsMissingFromAccessibility(&e);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String(", "))));
    }

    void newRecord()
    {
        TestDb::addExampleLookups();
        TFormNovyZaznam e;
        QCOMPARE(e.windowTitle(), QStringLiteral("Vložení nového záznamu"));
        QCOMPARE(e.size(), QSize(700, 600));
        // A new record starts with nothing selected although the lists are loaded. The example
        // lookups hold two values for each list except the codes, which have one.
        for (int row = FirstLookupRow; row <= LastLookupRow; ++row) {
            QCOMPARE(e.combo(row)->currentIndex(), -1);
            QCOMPARE(e.combo(row)->count(), row == RowKody ? 1 : 2);
        }
        QCOMPARE(items(e.DBLookupComboBox1), QStringList({"Monster", "Zenit"}));
        // Defaults selected and written into the record.
        QCOMPARE(e.EnergyRadio->itemIndex(), 1);
        QCOMPARE(e.ReklamaRadio->itemIndex(), 0);
        QCOMPARE(e.PoskozeniRadio->itemIndex(), 0);
        QCOMPARE(e.TopBotRadio->itemIndex(), 0);
        QVERIFY(e.TopBotRadio->isEnabled());
        QCOMPARE(e.OpenRadio->itemIndex(), 1);
        QCOMPARE(e.LokaceRadio->itemIndex(), 0);
        // The defaults must be in the record as well as on the screen: a user who leaves a group
        // untouched would otherwise save something other than what is shown.
        QCOMPARE(e.LZAZNAM.energy, int16_t(1));
        QCOMPARE(e.LZAZNAM.reklama, int16_t(0));
        QCOMPARE(e.LZAZNAM.poskozeni, int16_t(0));
        QCOMPARE(e.LZAZNAM.topbotopen, int16_t(0));
        QCOMPARE(e.LZAZNAM.otevreny, int16_t(1));
        QCOMPARE(e.LZAZNAM.lokace, int16_t(0));
        QCOMPARE(e.LZAZNAM.znacka, int16_t(-1));
        QCOMPARE(e.LZAZNAM.datvzn, kNow);
        // The box works in reverse: checked means no date of entry, so a new record, dated by the
        // clock, starts unchecked.
        QVERIFY(!e.DatvznCheckbox->isChecked());
        QCOMPARE(labelColour(e.DatVyr), QColor(Qt::black));
        QCOMPARE(labelColour(e.DatSpo), QColor(Qt::black));
        // These two flags are static and so shared by all editors; they describe the editor that
        // set them last.
        QVERIFY(!TFormNovyZaznam::DATVYRCHANGE && !TFormNovyZaznam::DATSPOCHANGE);
        // isHidden is used because the editor is never shown here: isVisible would be false for
        // every child of it, whether or not the child is meant to appear.
        QVERIFY(e.DateTimePickerDatvyr->isHidden() && e.DateTimePickerDatspo->isHidden());
        QVERIFY(e.Image1->isHidden());
        // The code row appears only under certain brands, and here no brand is selected. Likewise
        // neither the shelf nor the box fields show while the location is 0.
        QVERIFY(e.DBLookupComboBox8->isHidden() && e.LabelKod->isHidden() && e.addButton(RowKody)->isHidden());
        QVERIFY(e.RegalEdit->isHidden() && e.BoxIDEdit->isHidden());
        QCOMPARE(e.STATUS[RowZnacky], TFormNovyZaznam::LookupMode::None);
        QVERIFY(!e.FILENAME.isEmpty());
        QCOMPARE(e.EditosobniID->maxLength(), 5);
        QCOMPARE(e.entryBox(RowVelikosti)->maxLength(), 4);
        QCOMPARE(e.entryBox(RowJazyky)->maxLength(), 3);
        QCOMPARE(e.entryBox(RowZnacky)->placeholderText(), QStringLiteral("Zadej novou značku"));
    }

    void storedRecord()
    {
        TestDb::addExampleLookups();
        auto e = openForUpdate(firstExample());
        QCOMPARE(e->FILENAME, kFirstName);
        QCOMPARE(e->DBLookupComboBox1->currentText(), QStringLiteral("Monster"));
        QCOMPARE(e->DBLookupComboBox2->currentText(), QStringLiteral("500"));
        QCOMPARE(e->DBLookupComboBox3->currentText(), QStringLiteral("Ultra"));
        QCOMPARE(e->DBLookupComboBox4->currentText(), QStringLiteral("CZ"));
        QCOMPARE(e->DBLookupComboBox6->currentText(), QStringLiteral("digital"));
        QCOMPARE(e->DBLookupComboBox7->currentText(), QStringLiteral("Ball"));
        QVERIFY(!e->DBLookupComboBox8->isHidden());
        QCOMPARE(e->DBLookupComboBox8->currentText(), QStringLiteral("NG01"));
        QCOMPARE(e->EditosobniID->text(), QStringLiteral("a01"));
        QCOMPARE(e->EditSarze->text(), QStringLiteral("L123"));
        QVERIFY(!e->DateTimePickerDatvyr->isHidden());
        QCOMPARE(e->DateTimePickerDatvyr->date(), QDate(2018, 3, 14));
        QCOMPARE(labelColour(e->DatVyr), QColor(Qt::blue));
        QCOMPARE(labelColour(e->DatSpo), QColor(Qt::black));
        // Read before the next editor is opened below, since that one writes the same static
        // flags.
        QVERIFY(TFormNovyZaznam::DATVYRCHANGE && !TFormNovyZaznam::DATSPOCHANGE);
        QCOMPARE(e->PoskozeniRadio->itemIndex(), 1);
        QCOMPARE(e->TopBotRadio->itemIndex(), 1);
        QCOMPARE(e->LokaceRadio->itemIndex(), 2);
        QCOMPARE(e->BarvaTopuEdit->text(), QStringLiteral("silver"));
        QVERIFY(!e->BoxIDEdit->isHidden() && e->RegalEdit->isHidden());
        QCOMPARE(e->BoxIDEdit->text(), QStringLiteral("B2"));
        QCOMPARE(e->boxPoziceEdit->text(), QStringLiteral("17"));
        QVERIFY(!e->DatvznCheckbox->isChecked());
        // Filling the controls makes them send change signals, and their handlers write into the
        // record. After loading, the record must still equal the stored one, or merely opening it
        // would count as an edit.
        QCOMPARE(e->LZAZNAM, firstExample());

        auto f = openForUpdate(secondExample());
        QCOMPARE(f->FILENAME, kSecondName);
        QVERIFY(f->DatvznCheckbox->isChecked());   // stored without a date of entry
        QVERIFY(f->DBLookupComboBox8->isHidden());
        QCOMPARE(f->OpenRadio->itemIndex(), 0);
        // A can stored as full has no opened top, so that group is locked.
        QVERIFY(!f->TopBotRadio->isEnabled());
        QCOMPARE(f->Poznamka->toPlainText(), QStringLiteral("dárek"));
        QCOMPARE(f->RegalEdit->text(), QStringLiteral("R1"));
        QCOMPARE(f->LZAZNAM, secondExample());

        // A lookup id whose entry is gone leaves its list without selection.
        TZaznam gone = firstExample();
        // No list has an entry with id 9. The name keeps the separators around the empty text,
        // which is why two dashes follow 500 and two underscores follow it later.
        gone.jazyk = 9;
        auto g = openForUpdate(gone);
        QCOMPARE(g->DBLookupComboBox4->currentIndex(), -1);
        QVERIFY(g->FILENAME.startsWith("Monster_Ultra-500--a01-Ball_500__Ball"));
    }

    // Record collection from the controls gives the name Refresh gave the
    // stored record, so closing without changes asks nothing.
    void sameNameBothWays_data()
    {
        QTest::addColumn<TZaznam>("record");
        QTest::newRow("Monster, code, date, box") << firstExample();
        QTest::newRow("Zenit, note, shelf, no date of entry") << secondExample();
    }
    void sameNameBothWays()
    {
        QFETCH(TZaznam, record);
        TestDb::addExampleLookups();
        auto e = openForUpdate(record);
        const QString fromRecord = e->FILENAME;
        // The name is worked out a second time from the record and the lookup texts alone, so the
        // next step compares the controls with a value that didn't pass through them.
        QCOMPARE(fromRecord, scanNameOf(record, lookupTextsFor(record, TFormNovyZaznam::lists())));
        // Collects the record from the controls and builds the name anew. A control that didn't
        // return exactly what was put into it, for example a null date or an empty shelf, would
        // change the name here.
        QVERIFY(e->GenerateBtnClick());
        QCOMPARE(e->FILENAME, fromRecord);
        // Closing asks about unsaved changes only when something differs, so an empty list of
        // questions shows that opening and collecting left the record as it was.
        e->show();
        e->close();
        QVERIFY(dlg().confirmations.isEmpty());
        QVERIFY(dlg().messages.isEmpty());
    }

    void closingPrompt()
    {
        // A new record counts as unsaved even when nothing was entered. No answer is queued for
        // this question, and the script then acts as No: the window closes and no save is tried.
        TFormNovyZaznam e;
        e.show();
        e.close();
        QCOMPARE(dlg().confirmations, QStringList{"Neuložené změny|Uložit změny?"});
        QVERIFY(e.isHidden());
        QVERIFY(dlg().messages.isEmpty());

        // Yes saves: with nothing entered that is the mandatory-data message,
        // and the window stays open; No then closes it.
        dlg().clear();
        // One answer for each close below. Yes leads to a save that is refused, and the window has
        // to stay open so the entered data isn't lost; No on the second close lets it go.
        dlg().answers << true << false;
        e.show();
        e.close();
        QCOMPARE(dlg().confirmations.size(), 1);
        QCOMPARE(dlg().messages, QStringList{"Nezadal jsi některý z povinných údajů, úpravy NEBUDOU uloženy!"});
        QVERIFY(e.isVisible());
        e.close();
        QCOMPARE(dlg().confirmations.size(), 2);
        QVERIFY(e.isHidden());

        // A changed record in update mode asks.
        TestDb::addExampleLookups();
        dlg().clear();
        auto u = openForUpdate(firstExample());
        u->show();
        // A single changed text is enough: the collected record no longer gives the name the
        // stored one had.
        u->EditSarze->setText("L124");
        u->close();
        QCOMPARE(dlg().confirmations.size(), 1);
    }

    // Escape closes the editor as its close button does, with the same
    // question; in a lookup row's entry box it does nothing.
    void escapeCloses()
    {
        TFormNovyZaznam e;
        e.show();
        e.AddBtnClick(RowZnacky);
        QVERIFY(!e.entryBox(RowZnacky)->isHidden());
        // The entry box must keep the key to itself. If it were passed on to the window, a user
        // leaving a lookup entry would be asked about closing the whole editor.
        e.entryBox(RowZnacky)->setFocus();
        QTest::keyClick(e.entryBox(RowZnacky), Qt::Key_Escape);
        QVERIFY(e.isVisible());
        QVERIFY(dlg().confirmations.isEmpty());

        e.EditSarze->setFocus();
        QTest::keyClick(e.EditSarze, Qt::Key_Escape);
        QCOMPARE(dlg().confirmations, QStringList{"Neuložené změny|Uložit změny?"});
        QVERIFY(e.isHidden());
    }

    void specialCodeBrand_data()
    {
        QTest::addColumn<QString>("brand");
        QTest::addColumn<bool>("codeRow");
        QTest::newRow("Monster") << "Monster" << true;
        QTest::newRow("Red Bull") << "Red Bull" << true;
        // The brand is compared exactly, with case and blanks, so these two spellings don't get
        // the code row.
        QTest::newRow("lower case") << "monster" << false;
        QTest::newRow("trailing blank") << "Monster " << false;
    }
    void specialCodeBrand()
    {
        QFETCH(QString, brand);
        QFETCH(bool, codeRow);
        // The ordinary brand comes first, so index 1 and id 2 are the brand under test and index 0
        // is the way back to one without codes.
        TestDb::addLookup("znacky", 1, "Zenit");
        TestDb::addLookup("znacky", 2, brand);
        TestDb::addLookup("kody", 1, "NG01");
        TFormNovyZaznam e;
        // The user picks the brand.
        e.DBLookupComboBox1->setCurrentIndex(1);
        // Changing the index from code doesn't send activated, which Qt keeps for the user's
        // choices, so it is emitted by hand to start the editor's handler.
        emit e.DBLookupComboBox1->activated(1);
        QCOMPARE(!e.DBLookupComboBox8->isHidden(), codeRow);
        QCOMPARE(!e.LabelKod->isHidden(), codeRow);
        QCOMPARE(!e.addButton(RowKody)->isHidden(), codeRow);
        // Refresh on a record of that brand does the same.
        e.LZAZNAM.znacka = 2;
        e.LZAZNAM.labelKod = 1;
        e.Refresh();
        QCOMPARE(!e.DBLookupComboBox8->isHidden(), codeRow);
        QCOMPARE(e.DBLookupComboBox8->currentIndex(), codeRow ? 0 : -1);
        // Going back to another brand hides the row and clears the code.
        e.DBLookupComboBox1->setCurrentIndex(0);
        emit e.DBLookupComboBox1->activated(0);
        QVERIFY(e.DBLookupComboBox8->isHidden());
        // The selection must go with the row, or a hidden code would be saved with a brand that
        // has none.
        QCOMPARE(e.DBLookupComboBox8->currentIndex(), -1);
    }

    void controlsWriteIntoRecord()
    {
        TestDb::addExampleLookups();
        TFormNovyZaznam e;
        // The position of a button in its group is the number stored in the record, so the order
        // of the buttons must not change.
        e.PoskozeniRadio->item(3)->click();
        QCOMPARE(e.LZAZNAM.poskozeni, int16_t(3));
        e.TopBotRadio->item(2)->click();
        QCOMPARE(e.LZAZNAM.topbotopen, int16_t(2));
        // Choosing full overrides the top: the 2 set just before falls back to 0 and the group is
        // locked. Otherwise the record would describe a closed can with an opened top.
        e.OpenRadio->item(0)->click();   // "plná"
        QCOMPARE(e.LZAZNAM.otevreny, int16_t(0));
        QVERIFY(!e.TopBotRadio->isEnabled());
        QCOMPARE(e.TopBotRadio->itemIndex(), 0);
        QCOMPARE(e.LZAZNAM.topbotopen, int16_t(0));
        e.OpenRadio->item(1)->click();
        QVERIFY(e.TopBotRadio->isEnabled());

        e.LokaceRadio->item(1)->click();   // shelf
        QVERIFY(!e.RegalEdit->isHidden() && e.BoxIDEdit->isHidden());
        e.RegalEdit->setText("R1");
        e.SloupecEdit->setText("4");
        // Moving from shelf to box empties the shelf fields as well as hiding them, so that a
        // record never holds two places at once.
        e.LokaceRadio->item(2)->click();   // box
        QCOMPARE(e.LZAZNAM.lokace, int16_t(2));
        QVERIFY(e.RegalEdit->isHidden() && !e.BoxIDEdit->isHidden() && !e.boxPoziceEdit->isHidden());
        QVERIFY(e.RegalEdit->text().isEmpty() && e.SloupecEdit->text().isEmpty());

        // "+" shows the picker without setting the date; the user's change sets it.
        e.AddBtn8->click();
        QVERIFY(!e.DateTimePickerDatvyr->isHidden());
        QVERIFY(!TFormNovyZaznam::DATVYRCHANGE);
        QVERIFY(NullDate::isNull(e.LZAZNAM.datvyr));
        // The record takes the date from the picker's change signal, which Qt sends only when the
        // date really changes; merely showing the picker therefore leaves the date null.
        e.DateTimePickerDatvyr->setDate(QDate(2020, 2, 29));
        QVERIFY(TFormNovyZaznam::DATVYRCHANGE);
        QCOMPARE(e.LZAZNAM.datvyr.date(), QDate(2020, 2, 29));
        QCOMPARE(labelColour(e.DatVyr), QColor(Qt::blue));
        // A double click on the label undoes all of it: flag, record, picker and colour go back to
        // the state without a date.
        QTest::mouseDClick(e.DatVyr, Qt::LeftButton);
        QVERIFY(!TFormNovyZaznam::DATVYRCHANGE);
        QVERIFY(NullDate::isNull(e.LZAZNAM.datvyr));
        QVERIFY(e.DateTimePickerDatvyr->isHidden());
        QCOMPARE(labelColour(e.DatVyr), QColor(Qt::black));

        e.DatvznCheckbox->setChecked(true);
        QVERIFY(NullDate::isNull(e.LZAZNAM.datvzn));
        e.DatvznCheckbox->setChecked(false);
        // Clearing the check mark dates the record by the clock again, here the same fixed moment.
        QCOMPARE(e.LZAZNAM.datvzn, kNow);

        // The note is limited to 100 characters also when the text is set in one piece, so 50 of
        // the 150 are dropped.
        e.Poznamka->setPlainText(QString(150, 'x'));
        QCOMPARE(e.Poznamka->toPlainText().size(), 100);
    }

    // ---------------------------------------------------------------- lookup maintenance

    void addValue()
    {
        TestDb::addLookup("znacky", 1, "Monster");
        TFormNovyZaznam e;
        // The button opens the row's entry box with its two buttons and marks the row as
        // inserting. The mark decides what ✔ does later.
        e.addButton(RowZnacky)->click();
        QVERIFY(!e.entryBox(RowZnacky)->isHidden() && !e.okButton(RowZnacky)->isHidden());
        QVERIFY(!e.stornoButton(RowZnacky)->isHidden());
        QCOMPARE(e.STATUS[RowZnacky], TFormNovyZaznam::LookupMode::Insert);
        e.entryBox(RowZnacky)->setText("Zenit");
        e.okButton(RowZnacky)->click();
        QCOMPARE(lookupTexts("znacky", "znacka"), QStringList({"Monster", "Zenit"}));
        QCOMPARE(items(e.DBLookupComboBox1), QStringList({"Monster", "Zenit"}));
        // A stored value closes the row, empties the box and clears the mark, so the next ➕ starts
        // afresh.
        QVERIFY(e.entryBox(RowZnacky)->isHidden() && e.entryBox(RowZnacky)->text().isEmpty());
        QCOMPARE(e.STATUS[RowZnacky], TFormNovyZaznam::LookupMode::None);

        // Enter in the entry box confirms (the size row here).
        e.addButton(RowVelikosti)->click();
        // Sent key by key, so the length limit works as it does for a user: the fifth character is
        // not taken and 3300 is stored.
        QTest::keyClicks(e.entryBox(RowVelikosti), "33000");   // four characters at most
        QTest::keyClick(e.entryBox(RowVelikosti), Qt::Key_Return);
        QCOMPARE(lookupTexts("velikosti", "velikost"), QStringList{"3300"});
        QVERIFY(dlg().messages.isEmpty());
    }

    // ✔ that adds a value leaves it chosen in its row, and the reload after
    // it keeps what the collector chose and typed elsewhere: nothing falls
    // back to the record's old values.
    void addedValueIsChosen_data()
    {
        QTest::addColumn<QString>("opened");   // "update", "file" (by its name) or "insert"
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");   // empty: the text the decoding put into the box
        QTest::addColumn<QString>("shown");
        QTest::newRow("new size of a stored can") << "update" << int(RowVelikosti) << "999"
                                                  << "999";
        // Here typed is left empty because decoding the file name opens the row by itself and puts
        // the unknown brand into it.
        QTest::newRow("new brand of a scan loaded by its name") << "file" << int(RowZnacky) << ""
                                                                << "Monster";
        QTest::newRow("new variant of a new can") << "insert" << int(RowVarianty) << "Lemon"
                                                  << "Lemon";
    }
    void addedValueIsChosen()
    {
        QFETCH(QString, opened);
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        CatalogueFolder folder;
        TestDb::addExampleLookups();
        std::unique_ptr<TFormNovyZaznam> e;
        if (opened == "update") {
            TZaznam stored = firstExample();
            // The save at the end of the test updates a stored row, so the record needs the id the
            // database gave it.
            stored.id = int32_t(TestDb::addRecord(stored));
            e = openForUpdate(stored);
        } else if (opened == "file") {
            // Removed after the example lookups were added, so the name decodes to a brand the
            // list no longer has.
            TestDb::direct().exec("DELETE FROM znacky WHERE ID=1");   // "Monster" is missing
            e = std::make_unique<TFormNovyZaznam>();
            dlg().pictures << writeTestJpeg(folder.path() + "/" + kFirstName + ".jpg");
            e->OpenFromFileBtn->click();
        } else {
            e = std::make_unique<TFormNovyZaznam>();
        }
        // The collector's choices in another row and in a text box.
        const int other = row == RowJazyky ? RowPotisky : RowJazyky;
        // The second entry is chosen because the example record points to the first. If the reload
        // fell back to the record, the text compared below would differ.
        e->combo(other)->setCurrentIndex(1);
        emit e->combo(other)->activated(1);
        const QString otherText = e->combo(other)->currentText();
        e->EditosobniID->setText("zz");

        if (!typed.isEmpty()) {
            e->addButton(row)->click();
            e->entryBox(row)->setText(typed);
        }
        QVERIFY(!e->entryBox(row)->isHidden());
        // ✔ stores the value and reloads all lists, which clears and refills every combo box. The
        // new value has to be selected in its own row, while the other row and the typed personal
        // id keep what the user set and not what the record held.
        e->okButton(row)->click();
        QVERIFY2(dlg().messages.isEmpty(), qPrintable(dlg().messages.join('|')));
        QCOMPARE(e->combo(row)->currentText(), shown);
        QCOMPARE(e->combo(other)->currentText(), otherText);
        QCOMPARE(e->EditosobniID->text(), QStringLiteral("zz"));
        if (opened == "update") {
            // Saved with the value the collector added.
            QVERIFY(e->PostBtnClick());
            QCOMPARE(TestDb::direct()
                         .scalar(QStringLiteral("SELECT v.velikost FROM zaznamy z JOIN velikosti v ON v.ID=z.velikost"))
                         .toString(),
                     shown);
        }
    }

    void inputStoredVerbatim_data()
    {
        QTest::addColumn<QString>("typed");
        // Only an exact match counts as a duplicate, so a text differing in case or by a leading
        // blank goes in beside the existing one, and it is stored untrimmed.
        QTest::newRow("other case") << "monster";
        QTest::newRow("leading blank") << " Monster";
        // Quotes, a semicolon and, in the next row, a backslash must arrive as plain text. If they
        // were read as SQL, the table or the stored text would change.
        QTest::newRow("quotes and SQL") << "O'Neil\"; DROP TABLE znacky; --";
        QTest::newRow("backslash") << "a\\' OR 1=1 #";
    }
    void inputStoredVerbatim()
    {
        QFETCH(QString, typed);
        TestDb::addLookup("znacky", 1, "Monster");
        TFormNovyZaznam e;
        e.addButton(RowZnacky)->click();
        e.entryBox(RowZnacky)->setText(typed);
        e.okButton(RowZnacky)->click();
        QCOMPARE(lookupTexts("znacky", "znacka"), QStringList({"Monster", typed}));
        QVERIFY(dlg().messages.isEmpty());
    }

    void inputRefused_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        const QString brand = "Tato značka už je v seznamu nebo jsi nic nezadal.";
        QTest::newRow("duplicate brand") << int(RowZnacky) << "Monster" << brand;
        // An empty or blank text gets the same message as a duplicate, so the wording covers both
        // cases.
        QTest::newRow("empty brand") << int(RowZnacky) << "" << brand;
        QTest::newRow("blank brand") << int(RowZnacky) << "   " << brand;
        QTest::newRow("duplicate language") << int(RowJazyky) << "CZ"
                                            << "Tento jazyk už je v seznamu.";
        QTest::newRow("blank production") << int(RowVyroba) << " "
                                          << "Tato výrobna už je v seznamu.";
    }
    void inputRefused()
    {
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        TestDb::addExampleLookups();
        TFormNovyZaznam e;
        e.addButton(row)->click();
        e.entryBox(row)->setText(typed);
        e.okButton(row)->click();
        QCOMPARE(dlg().messages, QStringList{message});
        // All three tables are compared whichever row was used, so a value written to the wrong
        // table would show as well.
        QCOMPARE(lookupTexts("znacky", "znacka"), QStringList({"Monster", "Zenit"}));
        QCOMPARE(lookupTexts("jazyky", "jazyk"), QStringList({"CZ", "PL"}));
        QCOMPARE(lookupTexts("vyroba", "nazev"), QStringList({"Ball", "P1"}));
        // A refusal closes the row just as success does, but keeps the text, so the user can
        // correct it instead of typing it again.
        QVERIFY(e.entryBox(row)->isHidden() && e.okButton(row)->isHidden());
        QCOMPARE(e.entryBox(row)->text(), typed);   // kept for the next ➕
    }

    void rename()
    {
        TestDb::addExampleLookups();
        TFormNovyZaznam e;
        // ✎ and 🗑 need the edit mode and a selection.
        e.DBLookupComboBox1->setCurrentIndex(0);
        emit e.DBLookupComboBox1->activated(0);
        // A selection alone isn't enough to show the two buttons; the edit mode switches them on,
        // and then only in rows where something is selected.
        QVERIFY(e.editButton(RowZnacky)->isHidden() && e.deleteButton(RowZnacky)->isHidden());
        e.MenuItem1_2->trigger();
        QVERIFY(!e.editButton(RowZnacky)->isHidden() && !e.deleteButton(RowZnacky)->isHidden());
        QVERIFY(e.editButton(RowVelikosti)->isHidden());   // nothing selected there

        e.editButton(RowZnacky)->click();
        QCOMPARE(e.entryBox(RowZnacky)->text(), QStringLiteral("Monster"));
        QCOMPARE(e.STATUS[RowZnacky], TFormNovyZaznam::LookupMode::Update);
        e.okButton(RowZnacky)->click();   // unchanged: a duplicate
        // Asks for the last message because the warning from entering edit mode is already in the
        // list.
        QCOMPARE(dlg().messages.last(), QStringLiteral("Tato značka už je v seznamu nebo jsi nic nezadal."));

        e.DBLookupComboBox1->setCurrentIndex(0);
        emit e.DBLookupComboBox1->activated(0);
        e.editButton(RowZnacky)->click();
        e.entryBox(RowZnacky)->setText("Monster Energy");
        e.okButton(RowZnacky)->click();
        QCOMPARE(lookupTexts("znacky", "znacka"), QStringList({"Monster Energy", "Zenit"}));
        // A rename changes the text in place. The id stays 1, so records pointing to this brand
        // follow it without being touched.
        QCOMPARE(TestDb::direct().scalar("SELECT ID FROM znacky WHERE znacka='Monster Energy'").toInt(), 1);
    }

    // Every open row's ✔ does what its own ➕ or ✎ opened it for, whatever
    // other rows were opened or confirmed in between.
    void statusPerRow()
    {
        TestDb::addExampleLookups();
        TFormNovyZaznam e;
        e.MenuItem1_2->trigger();
        // Drops the warning of the edit mode, so that the list compared near the end must be
        // empty.
        dlg().clear();
        e.LZAZNAM.znacka = 1;
        e.LZAZNAM.velikost = 1;
        // Selects brand and size through the record, which gives ✎ in the size row something to
        // rename.
        e.Refresh();
        e.addButton(RowZnacky)->click();
        e.entryBox(RowZnacky)->setText("Burn");
        e.editButton(RowVelikosti)->click();   // "500"
        e.entryBox(RowVelikosti)->setText("330");
        // The brand row was opened to insert, although ✎ was pressed in another row since. With
        // one mark shared by all rows this click would rename something, or the size row would
        // lose its purpose when the lists reload.
        e.okButton(RowZnacky)->click();   // adds; renames nothing
        QCOMPARE(lookupTexts("znacky", "znacka"), QStringList({"Monster", "Zenit", "Burn"}));
        QCOMPARE(lookupTexts("velikosti", "velikost"), QStringList({"500", "250"}));
        QVERIFY(!e.entryBox(RowVelikosti)->isHidden());
        e.okButton(RowVelikosti)->click();   // renames the size chosen at ✎
        QCOMPARE(lookupTexts("velikosti", "velikost"), QStringList({"330", "250"}));

        // ✎ renames the value selected when it was pressed, also after
        // another row's ✔ has reloaded the lists and the selections.
        e.DBLookupComboBox1->setCurrentIndex(1);   // Zenit
        emit e.DBLookupComboBox1->activated(1);
        // The id to rename is fixed at this click, here the second brand. Afterwards the first
        // brand is selected and a new variant reloads the lists, yet ✔ must still change the
        // second: going by the current selection would rename the wrong one.
        e.editButton(RowZnacky)->click();
        e.entryBox(RowZnacky)->setText("Zenith");
        e.DBLookupComboBox1->setCurrentIndex(0);   // then Monster is chosen
        emit e.DBLookupComboBox1->activated(0);
        e.addButton(RowVarianty)->click();
        e.entryBox(RowVarianty)->setText("Lemon");
        e.okButton(RowVarianty)->click();
        QCOMPARE(e.DBLookupComboBox1->currentText(), QStringLiteral("Monster"));
        e.okButton(RowZnacky)->click();
        QCOMPARE(lookupTexts("znacky", "znacka"), QStringList({"Monster", "Zenith", "Burn"}));
        QCOMPARE(lookupTexts("varianty", "varianta"), QStringList({"Ultra", "Mango", "Lemon"}));
        QCOMPARE(dlg().messages, QStringList());

        // ✖ closes every open row.
        e.addButton(RowVarianty)->click();
        e.addButton(RowJazyky)->click();
        // Cancelling in one row closes the others too, unlike ✔, which leaves them open.
        e.stornoButton(RowJazyky)->click();
        QVERIFY(e.entryBox(RowVarianty)->isHidden() && e.entryBox(RowJazyky)->isHidden());
        QVERIFY(e.okButton(RowVarianty)->isHidden() && e.stornoButton(RowVarianty)->isHidden());
    }

    // A value with a character that no file name may hold would make every
    // save of a record with it fail: ✔ refuses it with the save's message.
    void inputCannotNameFile_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("rename");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // The message names the field by its label on the form, filled in for each row below, so
        // the user knows which text to change.
        const QString slash = QStringLiteral("Pole „%1“ obsahuje znak „/“, který nemůže být v názvu souboru se scanem. "
                                             "Odstraňte ho z tohoto pole.");
        QTest::newRow("new brand") << int(RowZnacky) << false << "Red/Blue" << slash.arg("Značka");
        QTest::newRow("renamed variant") << int(RowVarianty) << true << "Ultra/Max" << slash.arg("Varianta");
        QTest::newRow("new size") << int(RowVelikosti) << false << "1/2" << slash.arg("Velikost(ml)");
        QTest::newRow("renamed production") << int(RowVyroba) << true << "/" << slash.arg("Výroba");
        QTest::newRow("new code") << int(RowKody) << false << "NG/2" << slash.arg("Kód");
    }
    void inputCannotNameFile()
    {
        QFETCH(int, row);
        QFETCH(bool, rename);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        TestDb::addExampleLookups();
        const QStringList tables = {"znacky", "velikosti", "varianty", "jazyky", "potisky", "vyroba", "kody"};
        const QStringList columns = {"znacka", "velikost", "varianta", "jazyk", "potisk", "nazev", "kod"};
        // Table and column are found by row - 1, so both lists must stay in the order of the rows.
        // The texts are kept to show afterwards that nothing was added or renamed.
        const QStringList before = lookupTexts(tables[row - 1], columns[row - 1]);
        TFormNovyZaznam e;
        // A complete record is loaded for two reasons: its brand shows the code row, and its
        // selections give ✎ a value to rename in each row.
        e.LZAZNAM = firstExample();   // Monster: the code row is shown
        e.Refresh();
        if (rename) {
            e.MenuItem1_2->trigger();
            dlg().clear();
            e.editButton(row)->click();
        } else {
            e.addButton(row)->click();
        }
        e.entryBox(row)->setText(typed);
        e.okButton(row)->click();
        QCOMPARE(dlg().messages, QStringList{message});
        QCOMPARE(lookupTexts(tables[row - 1], columns[row - 1]), before);
        QVERIFY(e.entryBox(row)->isHidden());
    }

    void deleteValue_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes") << true;
        QTest::newRow("No") << false;
    }
    void deleteValue()
    {
        QFETCH(bool, yes);
        TestDb::addExampleLookups();
        TFormNovyZaznam e;
        e.MenuItem1_2->trigger();
        dlg().clear();
        e.DBLookupComboBox6->setCurrentIndex(1);
        emit e.DBLookupComboBox6->activated(1);
        // The answer is queued before the click because the question is asked while the click is
        // being handled.
        dlg().answers << yes;
        e.deleteButton(RowPotisky)->click();
        QCOMPARE(dlg().confirmations, QStringList{"ODSTRANIT!|Opravdu smazat tento potisk?"});
        if (yes) {
            QCOMPARE(lookupTexts("potisky", "potisk"), QStringList{"digital"});
            QCOMPARE(items(e.DBLookupComboBox6), QStringList{"digital"});
            QCOMPARE(dlg().messages, QStringList{"Potisk odstraněn."});
            // After the deletion nothing is selected in the row, so there is nothing left to
            // delete and the button goes. With No, neither the table nor the message list changes.
            QVERIFY(e.deleteButton(RowPotisky)->isHidden());
        } else {
            QCOMPARE(lookupTexts("potisky", "potisk"), QStringList({"digital", "folie"}));
            QVERIFY(dlg().messages.isEmpty());
        }
    }

    void newIdAfterDeletion()
    {
        TestDb::addLookup("znacky", 1, "Monster");
        TestDb::addLookup("znacky", 2, "Zenit");
        TestDb::addLookup("znacky", 3, "Burn");
        TFormNovyZaznam e;
        e.MenuItem1_2->trigger();
        dlg().clear();
        e.DBLookupComboBox1->setCurrentIndex(0);
        emit e.DBLookupComboBox1->activated(0);
        dlg().answers << true;
        // Two entries remain, so counting them and adding one would give 3, which the third brand
        // still holds.
        e.deleteButton(RowZnacky)->click();   // two entries left: ids 2 and 3
        e.addButton(RowZnacky)->click();
        e.entryBox(RowZnacky)->setText("Tiger");
        e.okButton(RowZnacky)->click();   // 3 is taken: the next free id
        QCOMPARE(dlg().messages, QStringList{"Značka odstraněna."});
        QCOMPARE(TestDb::direct().scalar("SELECT ID FROM znacky WHERE znacka='Tiger'").toInt(), 4);
        e.addButton(RowZnacky)->click();
        e.entryBox(RowZnacky)->setText("Kong");
        e.okButton(RowZnacky)->click();   // four loaded, 5 free
        // The freed id 1 isn't used again: the two new values get 4 and 5. Records that still
        // point to a deleted id thus don't take on a new meaning.
        QCOMPARE(TestDb::direct().scalar("SELECT ID FROM znacky WHERE znacka='Kong'").toInt(), 5);
        QCOMPARE(TestDb::direct().scalar("SELECT COUNT(*) FROM znacky").toInt(), 4);
        QCOMPARE(dlg().messages.size(), 1);
    }

    // Records that still point to an id whose value is gone (deleted by
    // hand or by an older program) keep it: a new value never takes such an
    // id, or those records would change brand or code without anyone
    // touching them, and lose their pictures with their scan name.
    void newIdNotReferencedByRecords_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("brand") << int(RowZnacky) << "znacky"
                               << "znacka";
        QTest::newRow("code") << int(RowKody) << "kody"
                              << "kod";
    }
    void newIdNotReferencedByRecords()
    {
        QFETCH(int, row);
        QFETCH(QString, table);
        QFETCH(QString, column);
        TestDb::addExampleLookups();
        // Two values stored, one with a code: the ids 2 and 3 are the first
        // a new value would take.
        TZaznam dangling = TestDb::sampleRecord(1, "x");
        // With two brands and one code stored, the next ids would be 3 and 2. The two records
        // occupy brands 3 and 4 and codes 2 and 3, so looking at the lookup table alone isn't
        // enough, and neither is skipping just one id.
        dangling.znacka = 3;
        dangling.labelKod = 2;
        TestDb::addRecord(dangling);
        dangling.znacka = 4;
        dangling.labelKod = 3;
        TestDb::addRecord(dangling);
        TFormNovyZaznam e;
        dlg().clear();
        // click() works on a hidden button as long as it is enabled, so the code row can be used
        // here though no brand is selected.
        e.addButton(row)->click();
        e.entryBox(row)->setText("Nová");
        e.okButton(row)->click();
        QCOMPARE(dlg().messages, QStringList());
        const int id = TestDb::direct().scalar(QStringLiteral("SELECT ID FROM %1 WHERE %2='Nová'").arg(table, column)).toInt();
        QVERIFY2(id > 0, qPrintable(table));
        // The exact id is left open; what counts is that no record pointed to it before. Column
        // names are shared by the lookup table and the records here, so one name serves both
        // queries.
        QCOMPARE(TestDb::direct().scalar(QStringLiteral("SELECT COUNT(*) FROM zaznamy WHERE %1=?").arg(column), {id}).toInt(), 0);
    }

    // Another collector takes the free id between reading the ids and the
    // insert: the value goes in under a freshly read free id, once, without
    // a message; only when every attempt is refused is the user told, and the
    // typed text stays in the box.
    void lookupIdRace_data()
    {
        QTest::addColumn<int>("races");       // inserts the other collector wins
        QTest::addColumn<bool>("sameText");   // the other collector adds the very same text
        QTest::addColumn<bool>("stored");
        QTest::newRow("once") << 1 << false << true;
        QTest::newRow("twice") << 2 << false << true;
        QTest::newRow("the same text meanwhile") << 1 << true << true;
        QTest::newRow("every attempt") << kLookupInsertAttempts << false << false;
    }
    void lookupIdRace()
    {
        QFETCH(int, races);
        QFETCH(bool, sameText);
        QFETCH(bool, stored);
        TestDb::addLookup("znacky", 1, "Monster");
        TFormNovyZaznam e;
        int left = races;
        // The hook runs once an id has been chosen and before the editor inserts it. It takes that
        // very id over the other connection, so the editor's insert collides. The counter lets the
        // first few attempts fail and then leaves the rest alone.
        lookupIdChosenHookForTests = [&](int, int16_t id) {
            if (left-- > 0)
                TestDb::direct().exec("INSERT INTO znacky (ID, znacka) VALUES (?, ?)",
                                      {int(id), sameText ? QStringLiteral("Zenit") : QStringLiteral("Jiná %1").arg(id)});
        };
        e.addButton(RowZnacky)->click();
        e.entryBox(RowZnacky)->setText("Zenit");
        e.okButton(RowZnacky)->click();
        // Must be cleared before the function ends: the hook refers to local variables and would
        // otherwise be called by later tests.
        lookupIdChosenHookForTests = nullptr;

        const QStringList texts = lookupTexts("znacky", "znacka");
        QCOMPARE(texts.count("Zenit"), stored ? 1 : 0);
        // The one brand from the start, plus the rows of the other collector, plus the editor's
        // own if it got in: 3 for one race, 4 for two. With the same text it is 2, because the
        // editor finds its value already stored and adds no second copy.
        QCOMPARE(texts.size(), 1 + (sameText ? 1 : races) + (stored && !sameText ? 1 : 0));
        QCOMPARE(TestDb::direct().scalar("SELECT COUNT(DISTINCT ID) = COUNT(*) FROM znacky").toInt(), 1);
        if (stored) {
            QVERIFY(dlg().messages.isEmpty());
            QVERIFY(e.entryBox(RowZnacky)->text().isEmpty());
            QVERIFY(items(e.DBLookupComboBox1).contains("Zenit"));
        } else {
            // When every attempt has collided, the value isn't stored and the text stays in the
            // box, so the user can press ➕ and ✔ again.
            QCOMPARE(dlg().messages, QStringList{DatabaseError::conflictMessage()});
            QCOMPARE(e.entryBox(RowZnacky)->text(), QStringLiteral("Zenit"));
        }
    }

    // A value another collector holds locked (lock wait timeout) is a clash
    // with that collector, not a lost connection: the message says so.
    void conflictIsNotConnectionLoss()
    {
        TestDb::addExampleLookups();
        TFormNovyZaznam e;
        e.MenuItem1_2->trigger();
        dlg().clear();
        e.DBLookupComboBox1->setCurrentIndex(0);
        emit e.DBLookupComboBox1->activated(0);
        e.editButton(RowZnacky)->click();
        e.entryBox(RowZnacky)->setText("Monster Energy");
        // One second keeps the test short. The setting belongs to the session of the main
        // connection, which later tests go on using, so it is put back below.
        Database::main().exec("SET SESSION innodb_lock_wait_timeout=1");
        TestDb::direct().exec("START TRANSACTION");
        // Holds the row locked in an open transaction on the direct connection. The rename runs on
        // the main one, waits for the lock and gives up after the second set above.
        TestDb::direct().exec("SELECT * FROM znacky WHERE ID=1 FOR UPDATE");
        e.okButton(RowZnacky)->click();
        // Releases the row before the table is read, and leaves the direct connection outside a
        // transaction for the following tests.
        TestDb::direct().exec("ROLLBACK");
        Database::main().exec("SET SESSION innodb_lock_wait_timeout=DEFAULT");
        QCOMPARE(dlg().messages, QStringList{DatabaseError::conflictMessage()});
        QCOMPARE(lookupTexts("znacky", "znacka"), QStringList({"Monster", "Zenit"}));
        QCOMPARE(e.entryBox(RowZnacky)->text(), QStringLiteral("Monster Energy"));
    }

    void editMode()
    {
        TestDb::addExampleLookups();
        TFormNovyZaznam e;
        // All rows need a selection, including the code row, since ✎ and 🗑 appear only beside a
        // selected value.
        e.LZAZNAM = firstExample();
        e.Refresh();
        e.addButton(RowVarianty)->click();
        e.MenuItem1_2->trigger();
        QVERIFY(e.EDITMODE);
        QVERIFY(e.MenuItem1_2->isChecked());
        QCOMPARE(dlg().messages, QStringList{"V editačním může dojít k porušení struktury katalogu. Buďte opatrní a "
                                             "požívejte ho pouze k opravě překlepů."});
        QVERIFY(e.entryBox(RowVarianty)->isHidden());   // open entries cancelled
        for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
            QVERIFY2(!e.editButton(row)->isHidden() && !e.deleteButton(row)->isHidden(), qPrintable(QString::number(row)));

        // Stored behind the editor's back while the edit mode is on. It appears in the list below
        // because leaving the mode reads the lookups again.
        TestDb::addLookup("znacky", 3, "Burn");
        e.MenuItem1_2->trigger();
        QVERIFY(!e.EDITMODE);
        QVERIFY(!e.MenuItem1_2->isChecked());
        // The warning belongs to entering the mode, so the count stays at one.
        QCOMPARE(dlg().messages.size(), 1);
        for (int row = FirstLookupRow; row <= LastLookupRow; ++row)
            QVERIFY(e.editButton(row)->isHidden() && e.deleteButton(row)->isHidden());
        QCOMPARE(items(e.DBLookupComboBox1), QStringList({"Monster", "Zenit", "Burn"}));
    }

    // ---------------------------------------------------------------- loading a scan by its name

    void openFromFile()
    {
        CatalogueFolder folder;
        TestDb::addExampleLookups();
        TestDb::direct().exec("DELETE FROM znacky WHERE ID=1");   // "Monster" is missing
        const QString path = writeTestJpeg(folder.path() + "/" + kFirstName + ".jpg");
        TFormNovyZaznam e;
        // The script hands out this path when the editor asks for a file. With nothing queued the
        // choice counts as cancelled.
        dlg().pictures << path;
        e.OpenFromFileBtn->click();
        QVERIFY(dlg().messages.isEmpty());
        QVERIFY(e.NACTENYOBRAZEK);
        QCOMPARE(e.CELEFILENAME, path);
        QVERIFY(!e.Image1->isHidden());
        QVERIFY(!e.Image1->pixmap().isNull());
        // A text the list doesn't have opens its row ready to insert, while the texts that are
        // known are selected in their lists as usual.
        QCOMPARE(e.STATUS[RowZnacky], TFormNovyZaznam::LookupMode::Insert);
        QVERIFY(!e.entryBox(RowZnacky)->isHidden());
        QCOMPARE(e.entryBox(RowZnacky)->text(), QStringLiteral("Monster"));
        QCOMPARE(e.DBLookupComboBox3->currentText(), QStringLiteral("Ultra"));
        QCOMPARE(e.DBLookupComboBox7->currentText(), QStringLiteral("Ball"));
        QCOMPARE(e.EditosobniID->text(), QStringLiteral("a01"));
        QCOMPARE(e.DateTimePickerDatvyr->date(), QDate(2018, 3, 14));
        QCOMPARE(e.BoxIDEdit->text(), QStringLiteral("B2"));
        QCOMPARE(e.boxPoziceEdit->text(), QString());   // field 27 is not read
        QCOMPARE(e.PoskozeniRadio->itemIndex(), 1);

        // ✔ beside the opened box adds the brand.
        e.okButton(RowZnacky)->click();
        // The brand comes back under a new id behind the remaining one, not under its former id 1,
        // so it is listed second.
        QCOMPARE(lookupTexts("znacky", "znacka"), QStringList({"Zenit", "Monster"}));
        QVERIFY(dlg().messages.isEmpty());
    }

    // A name with two values the lists lack opens both add boxes, and the
    // ✔ of each adds its own value (the reload after the first keeps the
    // second box as it was).
    void openFromFileTwoMissing()
    {
        CatalogueFolder folder;
        TestDb::addExampleLookups();
        TestDb::direct().exec("DELETE FROM znacky WHERE ID=1");     // "Monster"
        TestDb::direct().exec("DELETE FROM varianty WHERE ID=1");   // "Ultra"
        const QString path = writeTestJpeg(folder.path() + "/" + kFirstName + ".jpg");
        TFormNovyZaznam e;
        dlg().pictures << path;
        e.OpenFromFileBtn->click();
        QVERIFY(!e.entryBox(RowZnacky)->isHidden() && !e.entryBox(RowVarianty)->isHidden());
        e.okButton(RowZnacky)->click();
        QCOMPARE(lookupTexts("znacky", "znacka"), QStringList({"Zenit", "Monster"}));
        // The first ✔ reloads all lists, and an open row has to survive that with its text and its
        // purpose, or the second value would be lost.
        QVERIFY(!e.entryBox(RowVarianty)->isHidden());
        QCOMPARE(e.entryBox(RowVarianty)->text(), QStringLiteral("Ultra"));
        e.okButton(RowVarianty)->click();
        QCOMPARE(lookupTexts("varianty", "varianta"), QStringList({"Mango", "Ultra"}));
        QVERIFY(e.entryBox(RowVarianty)->isHidden());
        QVERIFY(dlg().messages.isEmpty());
    }

    void openFromFileFailures()
    {
        CatalogueFolder folder;
        TestDb::addExampleLookups();
        TFormNovyZaznam e;
        e.OpenFromFileBtn->click();   // cancelled, nothing chosen before
        QCOMPARE(dlg().messages, QStringList{"Nevybral jsi žádný soubor!"});
        QVERIFY(!e.NACTENYOBRAZEK);

        // A file with the right ending but no picture in it gets the same message as a cancelled
        // choice, and the editor still counts no picture as loaded.
        QFile notPicture(folder.path() + "/Zenit_x.jpg");
        QVERIFY(notPicture.open(QIODevice::WriteOnly));
        notPicture.write("not a picture");
        notPicture.close();
        dlg().clear();
        dlg().pictures << notPicture.fileName();
        // The menu item starts the same loading as the button.
        e.MenuItem1_1->trigger();
        QCOMPARE(dlg().messages, QStringList{"Nevybral jsi žádný soubor!"});
        QVERIFY(!e.NACTENYOBRAZEK);

        // A damage code of 7: decoded up to there, then the structure message.
        const QString bad =
            writeTestJpeg(folder.path() + "/Zenit_Mango-250-PL-b-P1_250_PL_P1_folie___dárek___0_1_7__0_0_1_R1_3_12__.jpg");
        dlg().clear();
        dlg().pictures << bad;
        e.OpenFromFileBtn->click();
        QCOMPARE(dlg().messages, QStringList{"Název souboru nemá odpovídající strukturu."});
        QVERIFY(e.NACTENYOBRAZEK);
        QVERIFY(!e.Image1->isHidden());
        QCOMPARE(e.DBLookupComboBox1->currentText(), QStringLiteral("Zenit"));
        // Fields are taken from left to right, so the advertising code before the bad one is
        // already set, while the damage group keeps its default 0. The picture itself stays loaded
        // in spite of the message.
        QCOMPARE(e.ReklamaRadio->itemIndex(), 1);
        QCOMPARE(e.PoskozeniRadio->itemIndex(), 0);

        // Cancelling after a choice takes the earlier file again.
        dlg().clear();
        // No picture is queued, so the choice is cancelled. The path from before is kept and its
        // name decoded again, which brings the same message once more.
        e.OpenFromFileBtn->click();
        QCOMPARE(e.CELEFILENAME, bad);
        QCOMPARE(dlg().messages, QStringList{"Název souboru nemá odpovídající strukturu."});
    }

    // A text of the name longer than its box takes is shortened with a
    // message naming the field, never cut silently.
    void openFromFileLongTexts()
    {
        CatalogueFolder folder;
        TestDb::addExampleLookups();
        const QString brand(55, QLatin1Char('B'));
        const QString batch(25, QLatin1Char('S'));
        // The brand has 55 characters for a box of 50, the batch 25 for 20 and the personal id 7
        // for 5. The colour is too long as well; the note fits and must not be named.
        const QString name =
            brand + "_Ultra-500-CZ-abcdefg-Ball_500_CZ_Ball_digital__" + batch + "_dárek___1_0_1_silvermetallicxx_1_1_2____B2_17";
        TFormNovyZaznam e;
        dlg().pictures << writeTestJpeg(folder.path() + "/" + name + ".jpg");
        e.OpenFromFileBtn->click();
        // One message lists all shortened fields, so the user isn't stopped once for each.
        QCOMPARE(dlg().messages.size(), 1);
        const QString message = dlg().messages.first();
        for (const char *label : {"Značka", "Osobní ID", "Šarže", "Barva topu"})
            QVERIFY2(message.contains(QStringLiteral("„%1“").arg(QString::fromUtf8(label))), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("„Poznámka“")), qPrintable(message));
        QCOMPARE(e.EditosobniID->text(), QStringLiteral("abcde"));
        QCOMPARE(e.EditSarze->text(), batch.left(20));
        QCOMPARE(e.entryBox(RowZnacky)->text(), brand.left(50));
        // The record must hold the shortened text too, so that it agrees with what the box shows.
        QCOMPARE(e.LZAZNAM.osobniID, QStringLiteral("abcde"));
    }

    // The code add box opened by a decoded name closes only under a known
    // brand without special codes.
    void openFromFileCodeBox_data()
    {
        QTest::addColumn<QString>("brand");
        QTest::addColumn<bool>("codeBox");
        QTest::newRow("unknown brand") << "Burn" << true;
        QTest::newRow("unknown special-code brand") << "Red Bull" << true;
        QTest::newRow("known special-code brand") << "Monster" << true;
        QTest::newRow("known brand without codes") << "Zenit" << false;
    }
    void openFromFileCodeBox()
    {
        QFETCH(QString, brand);
        QFETCH(bool, codeBox);
        CatalogueFolder folder;
        TestDb::addExampleLookups();
        // The code is changed to one the list doesn't have, so decoding wants to open its add box.
        // Whether the box stays open then depends on the brand alone.
        const QString name = QString(kFirstName).replace("Monster", brand).replace("NG01", "NG02");
        TFormNovyZaznam e;
        // This test asks isVisible, which is true only for children of a shown window, so the
        // editor has to be on the screen first.
        e.show();
        dlg().pictures << writeTestJpeg(folder.path() + "/" + name + ".jpg");
        e.OpenFromFileBtn->click();
        QVERIFY2(dlg().messages.isEmpty(), qPrintable(dlg().messages.join('|')));
        QCOMPARE(e.entryBox(RowKody)->isVisible(), codeBox);
        QCOMPARE(e.okButton(RowKody)->isVisible(), codeBox);
        if (codeBox)
            QCOMPARE(e.entryBox(RowKody)->text(), QStringLiteral("NG02"));
        // Hidden rather than closed, because closing would ask about the unsaved record.
        e.hide();
    }

    void fullSizeView()
    {
        CatalogueFolder folder;
        TestDb::addExampleLookups();
        auto e = openForUpdate(firstExample());
        // Queued before the click, since a full-size window would block the test until it is
        // closed.
        closeNextModal();
        QTest::mouseClick(e->Image1, Qt::LeftButton);
        QCOMPARE(dlg().messages, QStringList{"Neuložil jsi úpravy"});

        // The view finds the picture by the record's scan name in the scan folder. Before this
        // line there is no such file, which gives the message about unsaved changes; now the same
        // click opens it without one.
        writeTestJpeg(folder.scanDir() + "/" + kFirstName + ".jpg");
        dlg().clear();
        closeNextModal();
        e->Image1Click();
        QVERIFY(dlg().messages.isEmpty());
    }

    // Pictures of the window for looking at it (VZ_SCREENSHOTS=<folder>).
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("VZ_SCREENSHOTS");
        if (dir.isEmpty())
            QSKIP("VZ_SCREENSHOTS not set");
        CatalogueFolder folder;
        TestDb::addExampleLookups();
        TFormNovyZaznam fresh;
        fresh.show();
        QVERIFY(fresh.grab().save(dir + "/editor-new.png"));
        fresh.hide();

        // A small picture with the mini_ prefix, put into the label directly below so that the
        // screenshot shows a scan.
        writeTestJpeg(folder.scanDir() + "/mini_" + kFirstName + ".jpg", 180, 100, QColor(40, 90, 160));
        auto e = openForUpdate(firstExample());
        e->Image1->setPixmap(QPixmap(folder.scanDir() + "/mini_" + kFirstName + ".jpg"));
        e->show();
        e->MenuItem1_2->trigger();
        e->addButton(RowVarianty)->click();
        QVERIFY(e->grab().save(dir + "/editor-monster-edit.png"));
        e->hide();
    }
};

QTEST_MAIN(TestEditor)
#include "test_editor.moc"
