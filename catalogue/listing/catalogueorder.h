#pragma once
// The catalogue order worked out by the program instead of the server.
//
// The listing of the whole collection could be the server's joined and
// sorted statement; reading `zaznamy` and the seven lookup tables as they
// stand and ordering the rows here costs a fraction of that. The order is
// still the server's: every comparison of two texts is decided by the
// server's collation of the column, never by the program's own idea of
// Czech:
//  - a lookup value is known by its rank among the texts of its table, which
//    the server computes on the small table (equal texts, equal rank; a
//    missing value is NULL in the statement and comes first, rank 0);
//  - a text of `zaznamy` is compared by its sort key, the server's
//    WEIGHT_STRING of the text padded to the column's length (what the
//    server's own sort compares), asked for only for texts that decide
//    between rows and kept for later comparisons;
//  - numbers and dates compare as numbers, a NULL date first.
// Rows equal in every one of the 25 sort keys are left in an order the
// statement does not define; here they follow their ids, so every listing
// of the same rows comes out the same.

#include "records/recordlist.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <array>
#include <vector>

class Database;

namespace Listing {

// The seven lookup tables, in the order of the text slots (brand, size,
// variant, language, print, production, code).
constexpr int LookupCount = 7;
struct LookupTable {
    const char *table;
    const char *textColumn;
    const char *recordColumn;         // the column of `zaznamy` that holds the id
    TZaznamList::NumberField field;   // the record's field that holds the id
};
const std::array<LookupTable, LookupCount> &lookupTables();

class CatalogueOrder {
public:
    struct LookupValue {
        QString text;
        int rank = 0;   // 1.. in the server's order of the table's texts
        bool operator==(const LookupValue &o) const = default;
    };
    using LookupValues = QHash<int, LookupValue>;

    // Reads the seven lookup tables: every value's id, text and rank.
    // Throws DatabaseError.
    void loadLookups(Database &db);
    bool hasLookups() const { return m_loaded; }
    const LookupValues &lookup(int table) const { return m_lookups[size_t(table)]; }
    // The rank of a lookup id, 0 when the table has no such value.
    int rank(int table, int id) const;
    // True when `newer` holds every value of these tables with the same
    // text and so orders the values known here as these tables do (values
    // may have been added).
    bool extendedBy(const CatalogueOrder &newer) const;
    // Takes over the lookup tables of `newer`; the sort keys of texts stay.
    void takeLookups(const CatalogueOrder &newer);

    // The catalogue order of `records`: row k of the ordered listing is
    // records[order[k]]. `lookupRanks` holds, per record, the ranks of its
    // seven lookup values (LookupCount per record, in table order).
    // Throws DatabaseError.
    std::vector<uint32_t> sortOrder(Database &db, const TZaznamList &records, const std::vector<int32_t> &lookupRanks);

    // Where `one`'s only record belongs in `list`, a listing in catalogue
    // order: the row before which it is inserted. Throws DatabaseError.
    qsizetype insertPosition(Database &db, const TZaznamList &list, const TZaznamList &one);

    // The sort keys kept so far (for the benchmarks' counts).
    qsizetype keptKeys() const;

private:
    // Compares row i of a with row j of b in catalogue order (then by id).
    int compare(Database &db, const TZaznamList &a, qsizetype i, const TZaznamList &b, qsizetype j);
    // The sort key of a text of the field, from the server when not kept.
    const QByteArray &key(Database &db, TZaznamList::TextField f, const QByteArray &text);
    void fetchKeys(Database &db, TZaznamList::TextField f, const std::vector<QByteArray> &texts);
    void loadColumns(Database &db);

    std::array<LookupValues, LookupCount> m_lookups;
    bool m_loaded = false;
    // How the server sorts each text column of `zaznamy`: the expression
    // that turns a text given in UTF-8 into its sort key.
    struct TextColumn {
        QString charset, collation;
        int length = 0;
    };
    std::array<TextColumn, TZaznamList::TextFieldCount> m_columns;
    bool m_columnsLoaded = false;
    std::array<QHash<QByteArray, QByteArray>, TZaznamList::TextFieldCount> m_keys;
};

}
