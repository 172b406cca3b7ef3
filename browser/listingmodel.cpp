/*
 * Feeds the listing grid from parallel stores: the records, one set of text indexes per row, and
 * one table of texts per slot. A cell is resolved in text(), which either follows the row's index
 * into a slot's table or formats the record field itself; data() and rowTexts() both go through
 * it. Records and index sets must stay in step row by row, so loading, clearing and single-row
 * changes alter both between Qt's begin and end row notifications.
 */
#include "browser/listingmodel.h"

#include <QColor>
#include <QFont>

using namespace Listing;

namespace {
// Slot of each grid column, -1 for columns that show a record field as it stands.
constexpr int slotOfColumn[ColumnCount] = {
    TextZnacka,  TextVelikost, TextVarianta,  TextJazyk, TextEnergy,     TextPotisk,   TextVyroba, TextKod,    -1, -1, -1, -1,
    TextReklama, -1,           TextPoskozeni, -1,        TextTopbotopen, TextOtevreny, -1,         TextLokace, -1, -1, -1, -1,
    -1};
}

TListingModel::TListingModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

// The tables and the row mark go together with the rows, since both refer to them. An empty model
// sends no notification, as it has no row range to announce.
void TListingModel::clear()
{
    if (!m_records.isEmpty() || !m_texts.isEmpty()) {
        beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
        m_records.clear();
        m_texts.clear();
        m_tables = {};
        m_indicator = -1;
        endRemoveRows();
    }
}

void TListingModel::setListing(const TZaznamList &records, QVector<TextIndexes> texts,
                               std::array<QVector<QString>, TextSlotCount> tables)
{
    // Rows are removed and inserted rather than the model reset, so that the
    // grid keeps its column widths, order and hidden columns.
    clear();
    // The shorter list sets the number of rows, the same rule as in rowCount(), so no row is
    // announced that lacks its record or its texts. With no rows the model stays as clear() left
    // it.
    const int n = std::min(records.size(), texts.size());
    if (n == 0)
        return;
    beginInsertRows(QModelIndex(), 0, n - 1);
    m_records = records;
    m_texts = std::move(texts);
    m_tables = std::move(tables);
    endInsertRows();
}

void TListingModel::removeListingRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_records.removeAt(row);
    m_texts.remove(row);
    // The mark follows its record: with row 5 marked, removing row 2 moves the mark to 4, and
    // removing row 5 leaves none. Texts of the removed row stay in the tables, because the indexes
    // of other rows rely on the positions there.
    if (m_indicator == row)
        m_indicator = -1;
    else if (m_indicator > row)
        --m_indicator;
    endRemoveRows();
}

void TListingModel::insertListingRow(int row, const TZaznam &z, const std::array<QString, TextSlotCount> &texts)
{
    // A row equal to rowCount() is accepted and appends at the end.
    if (row < 0 || row > rowCount())
        return;
    TextIndexes indexes{};
    for (int s = 0; s < TextSlotCount; ++s) {
        QVector<QString> &table = m_tables[size_t(s)];
        if (table.isEmpty())
            table.append(QString());   // entry 0: the empty text, as the reader keeps it
        // A known text reuses its entry; a new one goes to the end, so existing indexes stay
        // valid. With a table holding the empty text and "A", the text "B" is not found, gets
        // index 2 and is appended there.
        qsizetype k = texts[size_t(s)].isEmpty() ? 0 : table.indexOf(texts[size_t(s)]);
        if (k < 0) {
            k = table.size();
            table.append(texts[size_t(s)]);
        }
        indexes[size_t(s)] = quint32(k);
    }
    beginInsertRows(QModelIndex(), row, row);
    m_records.insert(row, z);
    m_texts.insert(row, indexes);
    // The marked record moves down when a row is inserted at or above it; -1 is less than any
    // accepted row and stays as it is.
    if (m_indicator >= row)
        ++m_indicator;
    endInsertRows();
}

void TListingModel::setLabelled(bool labelled)
{
    if (m_labelled == labelled)
        return;
    m_labelled = labelled;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::DisplayRole});
}

void TListingModel::setIndicatorRow(int row)
{
    const int old = m_indicator;
    m_indicator = row;
    // The row that loses the mark has to be redrawn as well as the one that gains it, or two rows
    // would appear marked.
    if (old >= 0 && old < rowCount())
        emit headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0 && row < rowCount())
        emit headerDataChanged(Qt::Vertical, row, row);
}

QString TListingModel::dateText(int row, TZaznamList::DateField f) const
{
    // A date at or before the zero day stands for no date and shows as an empty cell, like an
    // invalid one.
    const QDate d = m_records.date(row, f);
    if (!d.isValid() || d <= NullDate::dayZero())
        return QString();
    return m_locale.toString(d, QLocale::ShortFormat);
}

QString TListingModel::slotText(int row, TextSlot slot) const
{
    if (row < 0 || row >= m_texts.size())
        return QString();
    return m_tables[slot].value(m_texts[row][slot]);
}

QString TListingModel::text(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= ColumnCount)
        return QString();
    // Slots before TextEnergy are lookup texts and show in either mode. The later ones are labels;
    // with labels off, their columns fall through to the switch and show the stored number.
    const int slot = slotOfColumn[column];
    if (slot >= 0 && (m_labelled || slot < TextEnergy))
        return m_tables[slot].value(m_texts[row][slot]);
    using L = TZaznamList;
    switch (column) {
    case 4: return QString::number(m_records.number(row, L::Energy));
    case 8: return m_records.text(row, L::Sarze);
    case 9: return m_records.text(row, L::Poznamka);
    case 10: return dateText(row, L::Datvyr);
    case 11: return dateText(row, L::Datspo);
    case 12: return QString::number(m_records.number(row, L::Reklama));
    case 13: return m_records.text(row, L::OsobniID);
    case 14: return QString::number(m_records.number(row, L::Poskozeni));
    case 15: return m_records.text(row, L::Barvatopu);
    case 16: return QString::number(m_records.number(row, L::Topbotopen));
    case 17: return QString::number(m_records.number(row, L::Otevreny));
    case 18: return dateText(row, L::Datvzn);
    case 19: return QString::number(m_records.number(row, L::Lokace));
    case 20: return m_records.text(row, L::Regal);
    case 21: return m_records.text(row, L::Radek);
    case 22: return m_records.text(row, L::Sloupec);
    case 23: return m_records.text(row, L::BoxID);
    case 24: return m_records.text(row, L::BoxPozice);
    }
    return QString();
}

QStringList TListingModel::rowTexts(int row) const
{
    QStringList out;
    for (int c = 0; c < ColumnCount; ++c)
        out << text(row, c);
    return out;
}

int TListingModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent gets 0, as Qt expects of a flat model.
    return parent.isValid() ? 0 : static_cast<int>(std::min(m_records.size(), m_texts.size()));
}

int TListingModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TListingModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return QVariant();
    return text(index.row(), index.column());
}

QVariant TListingModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        // The row indicator: a mark on the current row, nothing elsewhere.
        if (role == Qt::DisplayRole)
            return section == m_indicator ? QVariant(QStringLiteral("▸")) : QVariant();
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return QVariant();
    }
    if (section < 0 || section >= ColumnCount)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: return QString::fromUtf8(gridColumns()[section].title);
    case Qt::ForegroundRole: return QColor(0, 0, 128);
    case Qt::FontRole: {
        QFont f;
        f.setUnderline(true);
        return f;
    }
    case Qt::TextAlignmentRole: return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::UserRole: return QString::fromLatin1(gridColumns()[section].field);
    }
    return QVariant();
}

Qt::ItemFlags TListingModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
