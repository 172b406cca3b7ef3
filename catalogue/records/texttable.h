#pragma once
// A table of distinct texts, each stored once as UTF-8 bytes and known by
// its index. Listings use it to keep the texts of 100,000 records compact and
// to share repeated values while the rows are read.

#include "records/spareroom.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

// The distinct texts, UTF-8, one after another. Text k spans
// bytes [starts[k], starts[k + 1]); text 0 is the empty text. While records
// are appended a hash table (open addressing, indexes into the texts) finds
// a text already stored. A squeezed table has no hash table: the few texts
// of a record changed in place are looked for by a scan of the lengths
// (memory speed), and only a run of appends builds the hash table again, so
// one saved record does not cost hashing every text of the listing.
struct TextTable {
    QByteArray bytes;
    std::vector<uint32_t> starts{0, 0};
    std::vector<uint32_t> m_slots;   // 0: free
    uint32_t m_scans = 0;            // texts looked for by a scan since the hash table went

    // Scans before a squeezed table builds its hash table again.
    static constexpr uint32_t scanLimit = 64;
    // Below this many texts the hash table is always kept.
    static constexpr uint32_t smallTable = 256;

    uint32_t count() const { return uint32_t(starts.size() - 1); }
    const char *data(uint32_t k) const { return bytes.constData() + starts[k]; }
    uint32_t length(uint32_t k) const { return starts[k + 1] - starts[k]; }

    static size_t hashOf(const char *p, size_t n) { return qHashBits(p, n, 0); }

    void rehash(size_t capacity)
    {
        m_slots.assign(capacity, 0);
        const size_t mask = capacity - 1;
        for (uint32_t k = 1; k < count(); ++k) {
            size_t h = hashOf(data(k), length(k)) & mask;
            while (m_slots[h] != 0)
                h = (h + 1) & mask;
            m_slots[h] = k;
        }
    }

    uint32_t intern(const char *p, size_t n)
    {
        if (!p || n == 0)
            return 0;
        if (m_slots.empty() && count() > smallTable && m_scans < scanLimit) {
            ++m_scans;
            for (uint32_t k = 1; k < count(); ++k)
                if (length(k) == n && std::memcmp(data(k), p, n) == 0)
                    return k;
            return add(p, n);
        }
        if (size_t(count() + 1) * 2 > m_slots.size()) {
            size_t capacity = std::max<size_t>(64, m_slots.size());
            while (capacity < size_t(count() + 1) * 2)
                capacity *= 2;
            rehash(capacity);
        }
        const size_t mask = m_slots.size() - 1;
        size_t h = hashOf(p, n) & mask;
        for (; m_slots[h] != 0; h = (h + 1) & mask) {
            const uint32_t k = m_slots[h];
            if (length(k) == n && std::memcmp(data(k), p, n) == 0)
                return k;
        }
        const uint32_t k = add(p, n);
        m_slots[h] = k;
        return k;
    }

    // Stores a new text at the end.
    uint32_t add(const char *p, size_t n)
    {
        if (size_t(bytes.size()) + n > std::numeric_limits<uint32_t>::max())
            throw std::length_error("text table full");
        const uint32_t k = count();
        bytes.append(p, qsizetype(n));
        starts.push_back(uint32_t(bytes.size()));
        return k;
    }

    QString text(uint32_t k) const
    {
        if (k == 0)
            return QString();
        return QString::fromUtf8(data(k), qsizetype(length(k)));
    }

    void squeeze()
    {
        // A little room stays for the texts of records added in place.
        keepSpareRoom(bytes, 4096);
        keepSpareRoom(starts, kSpareRows);
        std::vector<uint32_t>().swap(m_slots);
        m_scans = 0;
    }
};
