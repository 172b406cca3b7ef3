// After "Uložit" and a delete: the listings change by the saved or deleted
// records only, instead of reading the whole collection again.
//
// Each record is read back as the statements give it (its row in the whole
// collection, and whether the grid's view selects it) and takes its place in
// the catalogue order, worked out as for the whole collection's listing; the
// grid's listing and both arrays are then what a reload would give, row for
// row, and the grid stays where it was. What others changed meanwhile is
// read at the next view or Refresh, which reads everything again. The
// counts the view shows beside the listing are worked out again from it.

#include "browser/formmain.h"
#include "widgets/actions.h"
#include "connection/log.h"

#include <QScrollBar>
#include <QTableView>

using namespace Listing;

namespace {
// The record `id` as `view`'s combined statement gives it: none, or one row
// with its thirteen computed texts.
struct ReadRow {
    TZaznamList record;
    std::array<QString, TextSlotCount> texts;
    bool found() const { return !record.isEmpty(); }
};

ReadRow readRow(Database &db, const View &view, qint64 id)
{
    View one = view;
    const QString isRecord = QStringLiteral("zaznamy.id=") + QString::number(id);
    one.condition =
        view.kind == View::Condition ? QLatin1Char('(') + view.condition + QStringLiteral(") and ") + isRecord : isRecord;
    one.kind = View::Condition;
    RowReader reader;
    ReadRow row;
    QVector<RowReader::TextIndexes> texts;
    reader.readAll(db, one.combinedStatement(), one.binds, row.record, texts);
    if (row.found())
        for (int s = 0; s < TextSlotCount; ++s)
            row.texts[size_t(s)] = reader.table(TextSlot(s)).value(texts[0][size_t(s)]);
    return row;
}
}

void TFormMain::showRecordChanges(const QList<qint64> &ids)
{
    bool placed = false;
    try {
        placed = placeRecordChanges(ids);
    } catch (const std::exception &e) {
        Log::reason("hlavní okno", e);
        // The listings may be half changed: the reload below puts them right
        // (and reports a failure of its own).
    }
    if (!placed)
        Refresh();
    // The counts beside the listing follow it, as choosing the view again would show them.
    protectedBlock(Messages::loadData(), [this] { showListingCounts(); });
}

bool TFormMain::placeRecordChanges(const QList<qint64> &ids)
{
    if (ids.isEmpty() || !m_gridView || !m_gridTarget || m_gridView->kind == View::Exchange)
        return false;
    Database &db = MySQL57Connection1;
    const View grid = *m_gridView;
    const bool gridWhole = grid.sameRows(View::whole());
    if (!gridWhole && !m_wholeLoaded) {
        // A view chosen without the whole collection read first: it is read
        // once now (the records already as saved), as a reload would.
        RowReader reader;
        LZAZNAMY.clear();
        readWhole(reader, LZAZNAMY, nullptr);
        LZAZNAMY.squeeze();
        m_wholeLoaded = true;
    }
    if (!m_order.hasLookups())
        return false;
    // A lookup value renamed or deleted changes the texts and the order of
    // rows that were not saved: only a reload shows that.
    CatalogueOrder lookups;
    lookups.loadLookups(db);
    if (!m_order.extendedBy(lookups))
        return false;
    m_order.takeLookups(lookups);

    const int current = recordNumber();
    const int scroll = DBGridMain->verticalScrollBar()->value();

    // The grid's rows are changed in the model's own array, held by nobody
    // else meanwhile (so nothing is copied); the arrays share it afterwards.
    LPOMZAZNAMY = TZaznamList();
    if (gridWhole)
        LZAZNAMY = TZaznamList();
    auto place = [&](int row, const ReadRow &stored) {
        if (row >= 0)
            m_model->removeListingRow(row);
        if (stored.found())
            m_model->insertListingRow(int(m_order.insertPosition(db, m_model->records(), stored.record)), stored.record.first(),
                                      stored.texts);
    };
    for (const qint64 id : ids) {
        const ReadRow whole = readRow(db, View::whole(), id);
        if (!gridWhole) {
            const qsizetype old = LZAZNAMY.indexOfId(int32_t(id));
            if (old >= 0)
                LZAZNAMY.removeAt(old);
            if (whole.found())
                LZAZNAMY.insert(m_order.insertPosition(db, LZAZNAMY, whole.record), whole.record.first());
        }
        place(int(m_model->records().indexOfId(int32_t(id))), gridWhole ? whole : readRow(db, grid, id));
    }
    LPOMZAZNAMY = m_model->records();
    if (gridWhole)
        LZAZNAMY = LPOMZAZNAMY;
    m_wholeLoaded = true;

    if (current >= 1 && m_model->rowCount() > 0)
        setRecordNumber(std::min(current, m_model->rowCount()));
    DBGridMain->verticalScrollBar()->setValue(scroll);
    endSelectionUnlessCurrent();
    return true;
}
