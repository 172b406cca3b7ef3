/*
 * Keeps the lookup tables in memory as lists of id and text, addressed by row number. A static
 * table describes each row, and load() runs the select found there to refill one list through
 * append(). Six rows share one list type and are reached through textList(); RowKody has its own
 * type in LKODY, so the members branch on it before they touch a list. Code that wants the common
 * copy takes it from shared().
 */
#include "records/lookuplists.h"

#include "connection/database.h"

#include <QSqlQuery>
#include <stdexcept>

namespace {
// The order matters: lookupRow() finds an entry by position, so the entry for row n must stand at
// index n - 1. Each select must give the id first and the text second, because load() reads the
// columns by number; "select *" therefore leans on the column order of its table.
const LookupRowInfo rows[] = {
    {RowZnacky, "znacky", "znacka", "select * from znacky", "DBLookupComboBox1", "Značka", "Značky...", "Zadej novou značku", 50,
     "Tato značka už je v seznamu nebo jsi nic nezadal.", "Opravdu smazat značku?", "Značka odstraněna.", true},
    {RowVelikosti, "velikosti", "velikost", "select ID, velikost as 'znacka' from velikosti", "DBLookupComboBox2", "Velikost(ml)",
     "Velikosti...", "Zadej novou velikost", 4, "Tato velikost už je v seznamu nebo jsi nic nezadal.",
     "Opravdu smazat tuto velikost?", "Velikost odstraněna.", false},
    {RowVarianty, "varianty", "varianta", "select ID, varianta as 'znacka' from varianty", "DBLookupComboBox3", "Varianta",
     "Varianty...", "Zadej novou variantu", 60, "Tato varianta už je v seznamu nebo jsi nic nezadal.",
     "Opravdu smazat tuto variantu?", "Varianta odstraněna.", false},
    {RowJazyky, "jazyky", "jazyk", "select ID, jazyk as 'znacka' from jazyky", "DBLookupComboBox4", "Jazyk", "Jazyky...",
     "Zadej novou zkratku jazyku", 3, "Tento jazyk už je v seznamu.", "Opravdu smazat tento jazyk?", "Jazyk odstraněn.", false},
    {RowPotisky, "potisky", "potisk", "select ID, potisk as 'znacka' from potisky", "DBLookupComboBox6", "Potisk", "Potisky...",
     "Zadej nový typ potisku", 10, "Tento potisk už je v seznamu.", "Opravdu smazat tento potisk?", "Potisk odstraněn.", false},
    {RowVyroba, "vyroba", "nazev", "select ID, nazev as 'znacka' from vyroba", "DBLookupComboBox7", "Výroba", "Vyroba...",
     "Zadej nové info o výrobě", 50, "Tato výrobna už je v seznamu.", "Opravdu smazat tuto výrobnu?", "Výrobna odstraněna.",
     false},
    {RowKody, "kody", "kod", "select ID, kod as 'znacka' from kody", "DBLookupComboBox8", "Kód", "Kody...", "Zadej nový kód", 20,
     "Tento kód už je v seznamu.", "Opravdu smazat tento kód?", "Kód odstraněn.", false},
};

// Gives null for RowKody, whose list is of another type, and for unknown numbers. Callers
// dereference the result unchecked, so they must deal with RowKody first.
TIDStringList *textList(LookupLists &l, int row)
{
    switch (row) {
    case RowZnacky: return &l.LZNACKY;
    case RowVelikosti: return &l.LVELIKOSTI;
    case RowVarianty: return &l.LVARIANTY;
    case RowJazyky: return &l.LJAZYKY;
    case RowPotisky: return &l.LPOTISKY;
    case RowVyroba: return &l.LVYROBA;
    default: return nullptr;
    }
}
const TIDStringList *textList(const LookupLists &l, int row)
{
    // The cast only lets both overloads share one switch; nothing is written, and the pointer goes
    // back as const.
    return textList(const_cast<LookupLists &>(l), row);
}
}

const LookupRowInfo &lookupRow(int row)
{
    if (row < FirstLookupRow || row > LastLookupRow)
        throw std::out_of_range("lookup row");
    return rows[row - 1];
}

void LookupLists::clear()
{
    // Relies on the row constants from RowZnacky to RowVyroba being consecutive, with RowKody
    // outside the range.
    for (int r = RowZnacky; r <= RowVyroba; ++r)
        textList(*this, r)->clear();
    LKODY.clear();
}

int LookupLists::count(int row) const
{
    return row == RowKody ? LKODY.size() : textList(*this, row)->size();
}

QString LookupLists::textAt(int row, int index) const
{
    return row == RowKody ? LKODY.at(index).labelKod : textList(*this, row)->at(index).info;
}

int16_t LookupLists::idAt(int row, int index) const
{
    return row == RowKody ? LKODY.at(index).id : textList(*this, row)->at(index).id;
}

int LookupLists::indexOfText(int row, const QString &text) const
{
    return row == RowKody ? IndexDleInfo(text, LKODY) : IndexDleInfo(text, *textList(*this, row));
}

int LookupLists::indexOfId(int row, int16_t id) const
{
    return row == RowKody ? IndexDleID(id, LKODY) : IndexDleID(id, *textList(*this, row));
}

QString LookupLists::textOfId(int row, int16_t id) const
{
    // An id of -1 stands for no value and gives an empty text without a search; an id not in the
    // list gives the same below.
    if (id == -1)
        return QString();
    const int i = indexOfId(row, id);
    return i < 0 ? QString() : textAt(row, i);
}

void LookupLists::append(int row, int16_t id, const QString &text)
{
    if (row == RowKody)
        LKODY.append(TIDStringKod{id, text});
    else
        textList(*this, row)->append(TIDString{id, text});
}

void LookupLists::load(int row, Database &db)
{
    // Emptied first because append() only adds, so a second load would otherwise double the
    // entries.
    if (row == RowKody)
        LKODY.clear();
    else
        textList(*this, row)->clear();
    db.forEachRow(QString::fromLatin1(lookupRow(row).select), {},
                  [&](const QSqlQuery &q) { append(row, static_cast<int16_t>(q.value(0).toInt()), q.value(1).toString()); });
}

LookupLists &LookupLists::shared()
{
    // Built on the first call and handed out by reference, so a load or append through it is seen
    // by all its users.
    static LookupLists lists;
    return lists;
}

int16_t lookupIdOf(const TZaznam &z, int row)
{
    switch (row) {
    case RowZnacky: return z.znacka;
    case RowVelikosti: return z.velikost;
    case RowVarianty: return z.varianta;
    case RowJazyky: return z.jazyk;
    case RowPotisky: return z.potisk;
    case RowVyroba: return z.vyroba;
    // RowKody is served here, as is any number without a case above; the row is not checked.
    default: return z.labelKod;
    }
}
