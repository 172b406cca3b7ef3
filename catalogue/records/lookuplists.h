#pragma once
// The editor's in-memory copies of the seven lookup tables, shared by every
// editor window (also the hidden ones the main window uses to derive scan
// names), and the table of what the seven lookup rows of the editor differ in.

#include "records/types.h"

#include <QString>

class Database;

// The lookup rows of the editor, numbered as their maintenance controls
// (Edit1..Edit7, AddBtn1..AddBtn7, ...).
enum LookupRow {
    RowZnacky = 1,
    RowVelikosti = 2,
    RowVarianty = 3,
    RowJazyky = 4,
    RowPotisky = 5,
    RowVyroba = 6,
    RowKody = 7,
};
constexpr int FirstLookupRow = 1;
constexpr int LastLookupRow = 7;

// Everything one lookup row differs in.
struct LookupRowInfo {
    int row;
    const char *table;            // lookup table
    const char *column;           // its text column
    const char *select;           // statement that loads the list (id, text)
    const char *comboName;        // objectName of the drop-down
    const char *label;            // caption beside the drop-down
    const char *comboHint;        // hint of the drop-down
    const char *editHint;         // hint of the entry box
    int maxLength;                // longest text the entry box takes
    const char *refusedMessage;   // duplicate or empty input
    const char *deleteQuestion;
    const char *deletedMessage;
    // The brand row reloads after every accepted input, also when nothing
    // was written; the others only after a write.
    bool refreshWithoutWrite;
};
const LookupRowInfo &lookupRow(int row);
// The id of lookup row `row` that record `z` holds.
int16_t lookupIdOf(const TZaznam &z, int row);

// The seven lists. Element i of a list is item i of its drop-down.
struct LookupLists {
    TIDStringList LZNACKY;
    TIDStringList LVELIKOSTI;
    TIDStringList LVARIANTY;
    TIDStringList LJAZYKY;
    TIDStringList LPOTISKY;
    TIDStringList LVYROBA;
    TIDStringKodList LKODY;

    void clear();
    int count(int row) const;
    QString textAt(int row, int index) const;
    int16_t idAt(int row, int index) const;
    // First match by exact, case-sensitive, untrimmed text; -1 when absent.
    int indexOfText(int row, const QString &text) const;
    // First match by id; -1 when absent.
    int indexOfId(int row, int16_t id) const;
    // Text of the first entry with this id; empty when the id is -1 or absent.
    QString textOfId(int row, int16_t id) const;
    void append(int row, int16_t id, const QString &text);

    // Loads one row's list with its select statement (the list is emptied first).
    void load(int row, Database &db);

    // The one set shared by all editor windows.
    static LookupLists &shared();
};
