/*
 * Finds names by linear probing in a table of entry numbers, while their bytes lie apart in
 * blocks. Lookup and insertion share one search, which ends at the name or at an empty slot.
 * Insertion grows the table before searching, since growing moves entries and would make an
 * earlier slot wrong.
 */
#include "check/nameset.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {
constexpr size_t kBlockBytes = size_t(1) << 20;

size_t hashOf(QByteArrayView name)
{
    return qHash(name, size_t(0x9e3779b9));
}
}

size_t NameSet::slotOf(QByteArrayView name, size_t hash) const
{
    // Needs a power of two, which grow() keeps: 64 slots give mask 63, and slot 63 wraps to 0.
    const size_t mask = m_slots.size() - 1;
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
        const uint32_t entry = m_slots[s];
        if (entry == 0 || at(qsizetype(entry) - 1) == name)
            return s;
    }
}

qsizetype NameSet::indexOf(QByteArrayView name) const
{
    if (m_slots.empty())
        return -1;
    return qsizetype(m_slots[slotOf(name, hashOf(name))]) - 1;
}

qsizetype NameSet::insert(QByteArrayView name)
{
    // At most half full, so that a search meets an empty slot soon.
    if ((m_names.size() + 1) * 2 > m_slots.size())
        grow();
    const size_t s = slotOf(name, hashOf(name));
    if (m_slots[s] != 0)
        return qsizetype(m_slots[s]) - 1;
    const size_t length = size_t(name.size());
    if (m_names.size() >= UINT32_MAX - 1 || length > UINT32_MAX)
        throw std::length_error("NameSet: too many names or too long a name");
    // A name never spans two blocks. Even an empty first name gets a block, because at() looks one
    // up.
    if (m_blocks.empty() || m_room - m_used < length) {
        m_room = std::max(kBlockBytes, length);
        m_blocks.push_back(std::make_unique<char[]>(m_room));
        m_used = 0;
    }
    if (length > 0)
        std::memcpy(m_blocks.back().get() + m_used, name.data(), length);
    m_names.push_back(Name{uint32_t(m_blocks.size() - 1), uint32_t(m_used), uint32_t(length)});
    m_used += length;
    m_slots[s] = uint32_t(m_names.size());
    return size() - 1;
}

void NameSet::grow()
{
    std::vector<uint32_t> old(m_slots.empty() ? 64 : m_slots.size() * 2, 0);
    old.swap(m_slots);
    for (uint32_t entry : old)
        if (entry != 0) {
            // The bytes stay put; only the entry's slot is worked out again under the new mask.
            const QByteArrayView name = at(qsizetype(entry) - 1);
            m_slots[slotOf(name, hashOf(name))] = entry;
        }
}
