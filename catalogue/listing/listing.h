#pragma once
// The listing vocabulary of the catalogue: the record query, the display
// query, their shared join clause and catalogue order, and the views built
// from them (the whole collection, a condition, the grouped exchange list).
//
// Every view has two texts that describe it: the record statement (26 record
// columns, one TZaznam per row) and the display statement (the 25 columns the
// grid shows). Both carry the same source, condition, grouping and order, so
// they return the same rows in the same order. To read the rows once only,
// the program runs one combined statement that carries the record columns
// followed by the display expressions that are not plain record columns
// (the seven lookup texts and the six labels computed by the server).
//
// Statements are made of the fixed pieces below and of ids and dates the
// program formats itself; text typed by the user never becomes part of one:
// the words of the quick search travel as bound values, one placeholder per
// word, which a view carries beside its statements.

#include "records/recordlist.h"
#include "records/texttable.h"
#include "records/types.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <array>
#include <vector>

class Database;
class QSqlQuery;

namespace Listing {

class CatalogueOrder;

// The fixed pieces.
QString recordColumns();          // "SELECT zaznamy.id,znacky.id,..." (26 columns)
QString joinClause();             // "LEFT JOIN znacky ON ... LEFT JOIN kody ON ..."
QString source();                 // "FROM `zaznamy` " + join clause
QString catalogueOrder();         // "ORDER BY znacky.znacka,..."
QString displayColumns();         // the 25 display expressions (labels computed in SQL), comma-separated
QString unlabelledColumns();      // "SELECT znacky.znacka,velikosti.velikost, ..." (stored codes instead of labels)
QString countColumn();            // ",COUNT(zaznamy.znacka) as pocet"
QString exchangeGroupRecord();    // " GROUP BY ... HAVING pocet>1 "
QString exchangeGroupDisplay();   // " Group by ... HAVING pocet>1 "
QString uniqueGroup();            // " Group by ... HAVING pocet=1 "

// The grouped record query of the can kinds held exactly once (one row per
// such kind, catalogue order).
QString uniqueKindsStatement();
// The number of rows uniqueKindsStatement() returns, counted by the server
// (one row comes back instead of every kind's record).
QString uniqueKindsCountStatement();

// The record query and the display query: whole collection, catalogue order.
QString recordQuery();
QString displayQuery();
// The record query returning no row: a cheap statement that fails unless the
// eight tables of the catalogue are there with the columns the listing reads.
QString tablesCheckStatement();

// How a question names one can: brand, variant and size, then its personal
// id ("Monster Ultra White 500, osobní ID a01"); texts trimmed, missing ones
// left out.
QString canCaption(const QString &brand, const QString &variant, const QString &size, const QString &osobniID);

// The four filter conditions, each a text part followed by a value part.
struct ConditionPair {
    QString text = QStringLiteral("1");
    QString value;
    QString condition() const { return text + value; }
    bool operator==(const ConditionPair &o) const = default;
};
struct FilterConditions {
    ConditionPair reklama, znacka, velikost, jazyk;
    QStringList words;   // the quick search's words; none: no fifth condition
    bool operator==(const FilterConditions &o) const = default;
};
// " WHERE <advertising> and <brand> and <size> and <language>", followed by
// " and " and the quick search's condition when there are words.
QString whereClause(const FilterConditions &c);

// ---- Quick search ----------------------------------------------------------
// A record is found when every word occurs in one of its searched texts:
// brand, variant, size, language, print, maker, code, personal id, batch,
// note, colour of the top, shelf, shelf row and column, box and position.
// Letter case and diacritics do not matter ("zluta" finds "Žlutá"); the
// characters %, _ and \ are searched for as they stand.
//
// The words of a typed text: split at blanks, in order, none when blank.
QStringList searchWords(const QString &typed);
// The LIKE pattern of one word: the word between two %, with ! % _ escaped by "!".
QString likePattern(const QString &word);
// The condition over the searched texts, one "?" per word ("" without words).
QString searchCondition(int wordCount);
// The values bound to searchCondition's placeholders, in order.
QVariantList searchBinds(const QStringList &words);
// The value part of a lookup condition: the id in plain decimal.
QString idText(int id);

// Grid columns.
constexpr int ColumnCount = 25;
struct GridColumn {
    const char *title;         // grid title
    const char *field;         // field name the column binds to
    int width;                 // width set at start-up
    bool visible;              // visible after start-up
    const char *menuCaption;   // caption of the column's item in the visibility menu
};
const std::array<GridColumn, ColumnCount> &gridColumns();
int columnOfField(const QString &field);   // -1 when no column binds to it

// Positions of the combined statement's columns.
enum CombinedColumn {
    RecordFirst = 0,     // 0..25: the record columns
    LookupFirst = 26,    // 26..32: brand, size, variant, language, print, production, code texts
    LabelFirst = 33,     // 33..38: energy, advertising, damage, opening, empty, location labels
    CombinedCount = 39   // the exchange list adds `pocet` after these
};
// The thirteen display texts that are not plain record columns.
enum TextSlot {
    TextZnacka,
    TextVelikost,
    TextVarianta,
    TextJazyk,
    TextPotisk,
    TextVyroba,
    TextKod,
    TextEnergy,
    TextReklama,
    TextPoskozeni,
    TextTopbotopen,
    TextOtevreny,
    TextLokace,
    TextSlotCount
};
// The grid column (0-based) that shows a text slot.
int columnOfSlot(TextSlot slot);

// One view of the collection, as far as the listing goes.
struct View {
    enum Kind { Whole, Condition, Exchange };
    Kind kind = Whole;
    QString condition;      // Condition: the text after " WHERE "
    bool labelled = true;   // labels or stored codes in the display statement
    QVariantList binds;     // values of the condition's placeholders, in order

    static View whole() { return View{}; }
    // A condition on the columns of `zaznamy` only (the quick search's
    // condition, the one that reads the joined texts, has bound values).
    static View where(const QString &condition, bool labelled = true) { return View{Condition, condition, labelled, {}}; }
    static View filtered(const FilterConditions &c, bool labelled = true);
    static View exchange() { return View{Exchange, QString(), true, {}}; }

    QString recordStatement() const;     // the view's record statement
    QString displayStatement() const;    // the view's display statement
    QString combinedStatement() const;   // what the program runs: record columns + computed display texts
    // True when both views select the same rows in the same order (a
    // condition made only of neutral parts selects what no condition does);
    // labelled and unlabelled displays of one view are the same rows.
    bool sameRows(const View &o) const;
    // True when the view's rows are the rows of `zaznamy` that its condition
    // chooses by their own columns, in catalogue order: the whole collection
    // and a condition without bound values (not the grouped exchange list,
    // not the quick search, whose condition reads the lookup texts).
    bool onPlainRecords() const { return kind == Whole || (kind == Condition && binds.isEmpty()); }
    bool operator==(const View &o) const = default;

private:
    QString compose(const QString &select, const QString &grouping) const;
};

// The statement of the plain table: the 26 record columns of `zaznamy` as
// stored (lookup ids whether or not the lookup table has them), no join, no order.
QString plainRecordStatement();
// The label the display statement computes for a coded column's value
// (slots TextEnergy..TextLokace).
QString labelText(TextSlot slot, int value);

// A record from a row of a record statement or a combined statement
// (columns `offset`..`offset`+25). NULL reads as 0, empty text or the null date.
TZaznam readRecord(const QSqlQuery &q, int offset = 0);

// Reads the rows of listings into record arrays and the grid's texts.
// Lookup texts and labels are kept once per distinct value in per-slot
// tables; a row refers to them by index.
class RowReader {
public:
    using TextIndexes = std::array<quint32, TextSlotCount>;

    // Runs `sql`, a combined statement, on `db` and appends every row to
    // `records` and `texts`, in order: the same values as record() and
    // texts() row by row. Rows are taken from the client library as they
    // arrive, without a QVariant for each value. Throws DatabaseError.
    void readAll(Database &db, const QString &sql, TZaznamList &records, QVector<TextIndexes> &texts);
    // The same with values bound to the statement's placeholders (a view's
    // binds): a prepared statement, its rows taken from the client library.
    void readAll(Database &db, const QString &sql, const QVariantList &binds, TZaznamList &records, QVector<TextIndexes> &texts);
    // The same for a record statement (or any statement whose first 26
    // columns are the record columns): records only.
    void readRecords(Database &db, const QString &sql, TZaznamList &records);

    // The whole collection as View::whole()'s combined statement gives it,
    // the same rows in the same order (ties by id), read from `zaznamy` and
    // the seven lookup tables as they stand and put in order by `order`,
    // whose lookup tables are loaded first. `texts` may be null: records only.
    // Throws DatabaseError.
    void readWhole(Database &db, CatalogueOrder &order, TZaznamList &records, QVector<TextIndexes> *texts);
    // The same for the records of `zaznamy` that `condition` (on the
    // columns of `zaznamy` only; empty: every record) chooses, as the
    // statement of View::where(condition) gives them.
    void readPlain(Database &db, CatalogueOrder &order, const QString &condition, TZaznamList &records,
                   QVector<TextIndexes> *texts);

    // Row by row through the driver.
    TZaznam record(const QSqlQuery &q) { return readRecord(q); }
    // Reads the thirteen computed texts of the current row into `out` as
    // indexes into the slot tables.
    void texts(const QSqlQuery &q, TextIndexes &out);

    // The per-slot tables the indexes refer to (taken over by the model).
    std::array<QVector<QString>, TextSlotCount> takeTables();
    QVector<QString> table(TextSlot s) const;

private:
    void read(Database &db, const QString &sql, const QVariantList &binds, TZaznamList &records, QVector<TextIndexes> *texts,
              std::vector<char> *nullCode = nullptr);
    std::array<TextTable, TextSlotCount> m_tables;
};
}
