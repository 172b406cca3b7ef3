#pragma once
// The room a read listing keeps for the few records a save adds in place
// (the listing is changed there, not read again), so that the first of them
// does not move a whole array of 100,000 rows to a new allocation.

#include <QtGlobal>

// Rows of room kept in the record arrays and the grid's texts.
constexpr qsizetype kSpareRows = 64;

// Gives back the room `c` has beyond its elements but for about `spare`
// (anything from a quarter of `spare` to all of it is left as it is).
template <typename Container>
void keepSpareRoom(Container &c, qsizetype spare)
{
    const qsizetype room = qsizetype(c.capacity()) - qsizetype(c.size());
    if (room >= spare / 4 && room <= spare)
        return;
    Container kept;
    kept.reserve(qsizetype(c.size()) + spare);
    if constexpr (requires { kept.append(c); })
        kept.append(c);
    else
        kept.assign(c.begin(), c.end());
    c.swap(kept);
}
