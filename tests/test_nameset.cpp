// The compact set of names the check keeps for every file and scan name:
// each name found again under the index it got first, byte for byte, through
// growth of its table and across its blocks.
#include "check/nameset.h"

#include <QTest>

class TestNameSet : public QObject {
    Q_OBJECT
private slots:
    void namesKeepTheirIndex_data()
    {
        QTest::addColumn<QByteArrayList>("names");
        QTest::addColumn<QByteArrayList>("absent");
        QTest::newRow("empty set") << QByteArrayList{} << QByteArrayList{"a", ""};
        QTest::newRow("the empty name") << QByteArrayList{"", "a"} << QByteArrayList{"b"};
        QTest::newRow("added twice") << QByteArrayList{"Monster.jpg", "mini_Monster.jpg", "Monster.jpg"}
                                     << QByteArrayList{"monster.jpg", "Monster.jp", "Monster.jpg "};
        // Composed and decomposed "č" are different names on disk.
        QTest::newRow("UTF-8 bytes") << QByteArrayList{"Řepa_č.jpg", "Řepa_c\xcc\x8c.jpg", "\xff\xfe"}
                                     << QByteArrayList{"Repa_c.jpg", "\xff"};
        // Longer than a block: it gets a block of its own, the names after
        // it go on in a new one.
        QTest::newRow("a name longer than a block")
            << QByteArrayList{"a", QByteArray(3 << 20, 'x'), "b"} << QByteArrayList{QByteArray(3 << 20, 'y')};
    }
    void namesKeepTheirIndex()
    {
        QFETCH(QByteArrayList, names);
        QFETCH(QByteArrayList, absent);
        NameSet set;
        QByteArrayList distinct;
        for (const QByteArray &n : names) {
            const qsizetype expected = distinct.contains(n) ? distinct.indexOf(n) : distinct.size();
            if (!distinct.contains(n))
                distinct << n;
            QCOMPARE(set.insert(n), expected);
        }
        QCOMPARE(set.size(), distinct.size());
        for (qsizetype i = 0; i < distinct.size(); ++i) {
            QCOMPARE(set.indexOf(distinct.at(i)), i);
            QVERIFY(set.at(i) == distinct.at(i));
        }
        for (const QByteArray &n : absent)
            QVERIFY(!set.contains(n));
    }

    // Enough names to grow the table many times and fill several blocks.
    void manyNames()
    {
        NameSet set;
        auto name = [](int i) { return QByteArray("mini_Značka_") + QByteArray::number(i) + QByteArray(i % 97, 'v') + ".jpg"; };
        const int n = 200000;
        for (int i = 0; i < n; ++i)
            QCOMPARE(set.insert(name(i)), qsizetype(i));
        QCOMPARE(set.size(), qsizetype(n));
        for (int i = 0; i < n; i += 7) {
            QCOMPARE(set.indexOf(name(i)), qsizetype(i));
            QVERIFY(set.at(i) == name(i));
        }
        QCOMPARE(set.insert(name(123)), qsizetype(123));
        QVERIFY(!set.contains(name(n)));
    }
};

QTEST_GUILESS_MAIN(TestNameSet)
#include "test_nameset.moc"
