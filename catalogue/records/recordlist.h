#pragma once
// TZaznamList: an array of records, kept compact. A catalogue of 100,000 cans
// is held twice by the main window (the whole collection and the current
// view), so a record is stored as one fixed row of 80 bytes: its numbers,
// its dates as day numbers and its texts as indexes into per-field tables
// where every distinct text is stored once, in UTF-8. Element access builds a
// TZaznam; the single-field accessors serve the grid and loops over a whole
// listing without building records.
//
// Copies share the storage until one of them changes (as QVector does).

#include "records/types.h"

#include <QSharedDataPointer>
#include <QString>
#include <iterator>
#include <vector>

class TZaznamList {
public:
    // The 16-bit fields, in the order of the record's columns.
    enum NumberField {
        Znacka,
        Velikost,
        Varianta,
        Jazyk,
        Energy,
        Potisk,
        Vyroba,
        LabelKod,
        Reklama,
        Poskozeni,
        Topbotopen,
        Otevreny,
        Lokace,
        NumberFieldCount
    };
    // The text fields, in the order of the record's columns.
    enum TextField { Sarze, Poznamka, OsobniID, Barvatopu, Regal, Radek, Sloupec, BoxID, BoxPozice, TextFieldCount };
    // The date fields.
    enum DateField { Datvyr, Datspo, Datvzn, DateFieldCount };

    // The record's members behind the fields.
    static int16_t TZaznam::*const numberMember[NumberFieldCount];
    static QString TZaznam::*const textMember[TextFieldCount];
    static QDateTime TZaznam::*const dateMember[DateFieldCount];

    // One record as raw values, the way a listing reader hands it over:
    // texts as UTF-8 bytes (nullptr or length 0: the empty text), dates as
    // Julian day numbers (0: the null date; a day means midnight local time).
    struct RawRecord {
        int32_t id = 0;
        int16_t numbers[NumberFieldCount] = {};
        int64_t days[DateFieldCount] = {};
        const char *text[TextFieldCount] = {};
        unsigned long textLength[TextFieldCount] = {};
    };

    TZaznamList();
    TZaznamList(std::initializer_list<TZaznam> records);
    // (A moved-from list stays a valid list: moving copies the shared pointer.)
    TZaznamList(const TZaznamList &) noexcept;
    TZaznamList &operator=(const TZaznamList &) noexcept;
    ~TZaznamList();

    qsizetype size() const;
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }

    // The whole record at `i` (0 <= i < size()).
    TZaznam at(qsizetype i) const;
    TZaznam operator[](qsizetype i) const { return at(i); }
    TZaznam first() const { return at(0); }
    TZaznam last() const { return at(size() - 1); }

    // Single fields of the record at `i`.
    int32_t id(qsizetype i) const;
    int16_t number(qsizetype i, NumberField f) const;
    QString text(qsizetype i, TextField f) const;
    QDate date(qsizetype i, DateField f) const;   // invalid for the null date
    QDateTime dateTime(qsizetype i, DateField f) const;
    // The day number a date field holds: 0 for the null date, else the
    // Julian day (a moment that is no midnight: below 0).
    int32_t dayCode(qsizetype i, DateField f) const;
    // A text field as stored, in UTF-8, and its index in the field's table
    // of distinct texts (0: the empty text; equal texts, equal indexes).
    QByteArray textUtf8(qsizetype i, TextField f) const;
    uint32_t textIndex(qsizetype i, TextField f) const;
    // The row of the record with this id, -1 when none.
    qsizetype indexOfId(int32_t id) const;

    void append(const TZaznam &z);
    void append(const RawRecord &r);
    TZaznamList &operator<<(const TZaznam &z)
    {
        append(z);
        return *this;
    }
    void reserve(qsizetype n);
    // Changes one number of the record at `i`.
    void setNumber(qsizetype i, NumberField f, int16_t value);
    // Puts the rows in a new order: row k becomes the former row order[k]
    // (`order` is a permutation of 0..size()-1).
    void reorder(const std::vector<uint32_t> &order);
    // Inserts `z` before row `i` (0 <= i <= size()), removes row `i`.
    void insert(qsizetype i, const TZaznam &z);
    void removeAt(qsizetype i);
    // Gives back spare room and the lookup tables used while appending.
    void squeeze();
    void clear();

    bool operator==(const TZaznamList &o) const;
    bool operator!=(const TZaznamList &o) const { return !(*this == o); }

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = TZaznam;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = TZaznam;
        const_iterator() = default;
        const_iterator(const TZaznamList *l, qsizetype i)
            : m_list(l)
            , m_i(i)
        {}
        TZaznam operator*() const { return m_list->at(m_i); }
        const_iterator &operator++()
        {
            ++m_i;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator t = *this;
            ++m_i;
            return t;
        }
        const_iterator &operator--()
        {
            --m_i;
            return *this;
        }
        const_iterator &operator+=(difference_type n)
        {
            m_i += n;
            return *this;
        }
        const_iterator operator+(difference_type n) const { return {m_list, m_i + n}; }
        difference_type operator-(const const_iterator &o) const { return m_i - o.m_i; }
        bool operator==(const const_iterator &o) const { return m_i == o.m_i; }
        bool operator!=(const const_iterator &o) const { return m_i != o.m_i; }

    private:
        const TZaznamList *m_list = nullptr;
        qsizetype m_i = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // Bytes the list holds (rows, texts and tables), for the benchmarks.
    qsizetype memoryBytes() const;

    class Data;

private:
    QSharedDataPointer<Data> d;
};
