#pragma once
// The model behind the listing grid: 25 fixed columns (title, field name),
// rows of one loaded listing. A row is the record read with it plus the
// thirteen texts the server computed for it (lookup texts and labels), kept
// as indexes into per-column tables so that repeated texts exist once.

#include "listing/listing.h"
#include "records/types.h"

#include <QAbstractTableModel>
#include <QLocale>
#include <array>

class TListingModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using TextIndexes = std::array<quint32, Listing::TextSlotCount>;

    explicit TListingModel(QObject *parent = nullptr);

    // Shows a loaded listing. The records are shared with the record array
    // they were read into (no copy). Column state of the grid is kept.
    void setListing(const TZaznamList &records, QVector<TextIndexes> texts,
                    std::array<QVector<QString>, Listing::TextSlotCount> tables);
    // Shows no rows.
    void clear();
    // One row changed in place, the others kept as they are (with the grid's
    // current row and scroll): row `row` removed, or `z` inserted before row
    // `row` with the thirteen computed texts in slot order.
    void removeListingRow(int row);
    void insertListingRow(int row, const TZaznam &z, const std::array<QString, Listing::TextSlotCount> &texts);
    // Labels computed by the server, or the stored codes of the six coded columns.
    void setLabelled(bool labelled);
    bool labelled() const { return m_labelled; }

    const TZaznamList &records() const { return m_records; }
    // The text grid row `row` (0-based) shows in column `column` (0-based).
    QString text(int row, int column) const;
    // The 25 texts of a row, in column order.
    QStringList rowTexts(int row) const;
    // One of the thirteen computed texts (lookup texts are those of the first seven slots).
    QString slotText(int row, Listing::TextSlot slot) const;

    // The row the indicator column marks (-1: none).
    void setIndicatorRow(int row);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QString dateText(int row, TZaznamList::DateField f) const;

    TZaznamList m_records;
    QVector<TextIndexes> m_texts;
    std::array<QVector<QString>, Listing::TextSlotCount> m_tables;
    bool m_labelled = true;
    int m_indicator = -1;
    QLocale m_locale;
};
