// The compact record array: every record comes back exactly as it went in,
// copies are independent, and the single-field accessors agree with the
// whole record.
#include "records/recordlist.h"

#include <QtTest>
#include <limits>

Q_DECLARE_METATYPE(TZaznam)

namespace {
TZaznam base()
{
    TZaznam z = TZaznam::fresh(QDateTime(QDate(2024, 5, 17), QTime(0, 0)));
    z.id = 7;
    z.znacka = 3;
    z.sarze = QStringLiteral("L-42");
    z.poznamka = QStringLiteral("Řízek 🥫 „limitka“");
    z.datvyr = QDateTime(QDate(2023, 1, 31), QTime(0, 0));
    return z;
}
}

class TestRecordList : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<TZaznam>("record");
        QTest::newRow("listed record") << base();
        TZaznam z = base();
        z.datvyr = NullDate::value();
        z.datspo = QDateTime(NullDate::dayZero(), QTime(0, 0));
        z.datvzn = NullDate::value();
        QTest::newRow("null date and day zero") << z;
        z = base();
        z.datvzn = QDateTime(QDate(2024, 5, 17), QTime(13, 45, 12, 250));
        z.datspo = QDateTime(QDate(2024, 5, 17), QTime(0, 0), Qt::UTC);
        QTest::newRow("time of day and UTC") << z;
        z = base();
        z.datvyr = QDateTime(QDate(-4800, 1, 1), QTime(0, 0));
        z.datspo = QDateTime(QDate(9999, 12, 31), QTime(0, 0));
        QTest::newRow("far dates") << z;
        z = base();
        z.id = std::numeric_limits<int32_t>::max();
        z.znacka = std::numeric_limits<int16_t>::min();
        z.lokace = std::numeric_limits<int16_t>::max();
        z.boxPozice = QString(300, QLatin1Char('x'));
        z.sarze = QString();
        z.regal = QStringLiteral(" ");
        QTest::newRow("extremes") << z;
    }
    void roundTrip()
    {
        QFETCH(TZaznam, record);
        TZaznamList list;
        list << base() << record << record;
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0], base());
        QCOMPARE(list[1], record);
        QCOMPARE(list.last(), record);
        // the single fields say what the whole record says
        for (int f = 0; f < TZaznamList::TextFieldCount; ++f)
            QCOMPARE(list.text(1, TZaznamList::TextField(f)), record.*TZaznamList::textMember[f]);
        for (int f = 0; f < TZaznamList::NumberFieldCount; ++f)
            QCOMPARE(list.number(1, TZaznamList::NumberField(f)), record.*TZaznamList::numberMember[f]);
        for (int f = 0; f < TZaznamList::DateFieldCount; ++f)
            QCOMPARE(list.date(1, TZaznamList::DateField(f)), (record.*TZaznamList::dateMember[f]).date());
        QVERIFY(list[1].sarze.isEmpty() == record.sarze.isEmpty());
    }

    // Raw rows (as a listing reads them) and records give the same list.
    void rawRecords()
    {
        const TZaznam z = base();
        const QByteArray note = z.poznamka.toUtf8(), batch = z.sarze.toUtf8();
        TZaznamList::RawRecord r;
        r.id = z.id;
        for (int f = 0; f < TZaznamList::NumberFieldCount; ++f)
            r.numbers[f] = z.*TZaznamList::numberMember[f];
        r.days[TZaznamList::Datvyr] = z.datvyr.date().toJulianDay();
        r.days[TZaznamList::Datspo] = 0;
        r.days[TZaznamList::Datvzn] = z.datvzn.date().toJulianDay();
        r.text[TZaznamList::Poznamka] = note.constData();
        r.textLength[TZaznamList::Poznamka] = note.size();
        r.text[TZaznamList::Sarze] = batch.constData();
        r.textLength[TZaznamList::Sarze] = batch.size();
        TZaznamList raw;
        raw.append(r);
        QCOMPARE(raw, TZaznamList{z});
    }

    // A copy shares the records until one side changes; squeezing keeps
    // every record and appending afterwards still finds repeated texts.
    void copiesAndSqueeze()
    {
        TZaznamList a{base()};
        TZaznamList b = a;
        TZaznam other = base();
        other.id = 8;
        other.sarze = QStringLiteral("jiná");
        b << other;
        QCOMPARE(a.size(), 1);
        QCOMPARE(b.size(), 2);
        QCOMPARE(b[1], other);

        for (int i = 0; i < 500; ++i) {
            TZaznam z = base();
            z.id = i;
            z.sarze = QString::number(i % 70);
            b << z;
        }
        b.squeeze();
        const qsizetype squeezed = b.memoryBytes();
        b << other;
        QCOMPARE(b.last(), other);
        QCOMPARE(b[2 + 69].sarze, QStringLiteral("69"));
        b.squeeze();
        QVERIFY(b.memoryBytes() - squeezed <= 80);   // one more row at most (squeeze keeps room for a few), no new text

        b.clear();
        QVERIFY(b.isEmpty());
        QCOMPARE(a.size(), 1);
    }

    // Records inserted into a squeezed listing one by one (a save shown in
    // place), then many: a text stored before keeps its index, a new one
    // gets its own, whether it was found by a scan or by the hash table.
    void insertsAfterSqueezeKeepTextsDistinct()
    {
        TZaznamList list;
        for (int i = 0; i < 1000; ++i) {
            TZaznam z = base();
            z.id = i;
            z.sarze = QStringLiteral("š") + QString::number(i);
            list << z;
        }
        list.squeeze();
        for (int i = 0; i < 300; ++i) {
            TZaznam z = base();
            z.id = 1000 + i;
            // every third text is new, and each new one comes again later
            z.sarze = QStringLiteral("š") + QString::number(i % 3 == 0 ? 2000 + i / 6 : i * 3);
            list.insert(i * 2, z);
            QCOMPARE(list[i * 2], z);
        }
        QHash<QString, uint32_t> indexOf;
        QSet<uint32_t> used;
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QString text = list.text(i, TZaznamList::Sarze);
            const uint32_t k = list.textIndex(i, TZaznamList::Sarze);
            if (indexOf.contains(text)) {
                QCOMPARE(k, indexOf.value(text));
            } else {
                QVERIFY2(!used.contains(k), qPrintable(text));
                indexOf.insert(text, k);
                used.insert(k);
            }
        }
        QCOMPARE(indexOf.size(), 1000 + 50);
    }
};

QTEST_APPLESS_MAIN(TestRecordList)
#include "test_recordlist.moc"
