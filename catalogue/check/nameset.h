#pragma once
// A set of names (file names, scan names) held compactly: the bytes of the
// names one after another in blocks of a megabyte, and an open-addressed
// table of where each one starts. A name costs its own bytes plus about 20,
// where a QString in a QSet costs several hundred; the check of a large
// catalogue holds a few hundred thousand of them. The blocks are never moved
// or copied as the set grows, so its peak size is its size.
//
// Names are compared byte for byte (the check gives file names as the folder
// lists them and scan names as UTF-8, which is how they are stored on disk).
// Each name has an index, 0, 1, 2 ... in the order it was first added, for
// data kept beside the set.
#include <QByteArrayView>

#include <cstdint>
#include <memory>
#include <vector>

class NameSet {
public:
    // Adds `name` unless it is there. Returns its index.
    qsizetype insert(QByteArrayView name);
    // The index of `name`, or -1.
    qsizetype indexOf(QByteArrayView name) const;
    bool contains(QByteArrayView name) const { return indexOf(name) >= 0; }

    qsizetype size() const { return qsizetype(m_names.size()); }
    QByteArrayView at(qsizetype index) const
    {
        const Name &n = m_names[size_t(index)];
        return QByteArrayView(m_blocks[n.block].get() + n.offset, n.length);
    }

private:
    struct Name {
        uint32_t block;
        uint32_t offset;
        uint32_t length;
    };
    // The slot of `name` in m_slots: where it is, or the empty slot where it
    // would go.
    size_t slotOf(QByteArrayView name, size_t hash) const;
    void grow();

    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_used = 0;   // bytes used in the last block
    size_t m_room = 0;   // its size
    std::vector<Name> m_names;
    std::vector<uint32_t> m_slots;   // index + 1 of the name there; 0: empty
};
