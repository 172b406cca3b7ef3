/*
 * Turns a file of raw benchmark results into a printed table of the program's medians against
 * those of a floor. The input is first grouped by catalogue size, operation and side. The
 * operations table then decides which rows are printed, in what order, and where each takes its
 * figures from. Each row gets a ratio and, where a goal is set, a verdict; with several sizes a
 * growth line follows. Results under a key the table does not mention are ignored without a
 * message.
 */
#include "bench/benchtable.h"

#include <QFile>
#include <QMap>
#include <QStringList>
#include <QVector>
#include <algorithm>
#include <cstdio>

namespace BenchTable {

namespace {

// One row group of the printed table. A row can borrow either side from another operation, so that
// one measurement is judged against several floors without being run again.
struct Operation {
    // Must equal the operation's word in the result lines, because the figures are looked up by
    // it.
    const char *key;
    const char *title;
    const char *unit;
    // With 0 a ratio is still printed when both sides have figures, but the goal and verdict
    // columns stay empty.
    double goal;                       // highest ratio program / floor; 0: no floor
    const char *floor;                 // what the floor does
    // For example "cela_plain" has a floor of its own and takes the program's figures from "cela".
    const char *programOf = nullptr;   // the program's figures are those of this operation
    // For example "save_shown" is compared with the floor measured for "save".
    const char *floorOf = nullptr;     // the floor's figures are those of this operation
    double flat = 0;   // highest growth of the program's figure from the smallest catalogue to the largest; 0: none
};

// Printed in this order. A nullptr before the last name keeps the program's figures the row's own
// and borrows the floor only. Where both names are given, as for "startup_bare", the row's own key
// supplies just the last column.
const Operation operations[] = {
    {"cela", "\"Celá sbírka\" until the grid shows rows", "ms", 1.3, "C client: record query"},
    {"cela_plain", "\"Celá sbírka\" against the plain tables", "ms", 2.0, "C client: zaznamy + 7 lookup tables, no join, no sort",
     "cela"},
    {"refresh_whole", "Refresh, whole collection", "ms", 1.3, "C client: record query"},
    {"refresh_filtered", "Refresh, filtered view", "ms", 1.3, "C client: filtered + whole record statements"},
    {"refresh_filtered_plain", "Refresh, filtered view, against the plain tables", "ms", 2.0,
     "C client: the filter's zaznamy rows + zaznamy + 2 x 7 lookup tables, no join, no sort", "refresh_filtered"},
    {"trideni", "\"Třídit sbírku\" against the plain tables", "ms", 2.0, "C client: zaznamy + 7 lookup tables, no join, no sort"},
    {"key_filter", "Brand filter key, condition changes", "ms", 1.3, "C client: filtered record statement"},
    {"key_filter_plain", "Brand filter key against the plain tables", "ms", 2.0,
     "C client: the filter's zaznamy rows + 7 lookup tables, no join, no sort", "key_filter"},
    {"key_prefix", "Brand filter key, no change", "ms", 0, "nothing (no statement may run)"},
    {"key_search", "\"Hledat\" key, search words change", "ms", 1.3, "C client: the same prepared statement, same bound values"},
    {"vymenitelne", "\"Vyměnitelné\"", "ms", 1.3, "C client: exchange record statement"},
    {"vymenitelne_plain", "\"Vyměnitelné\" against the plain tables", "ms", 0,
     "C client: zaznamy + 7 lookup tables, no join, no sort (context: the grouping stays the server's)", "vymenitelne"},
    {"komplet", "\"Komplet\"", "ms", 1.3, "C client: the same statements"},
    {"row_click", "Row click + preview, 12 MP thumbnail", "ms", 1.3, "Qt: scaled decode of the thumbnail"},
    {"save", "\"Uložit\" new record, 12 MP JPEG scan", "ms", 1.3, "copy + quality-1 encode + one insert"},
    {"save_shown", "\"Uložit\" + the whole listing updated in place", "ms", 1.3, "the save floor (copy + encode + insert)",
     nullptr, "save", 1.2},
    {"startup", "Start-up from launch until the main window is ready", "ms", 1.5,
     "bare Qt window showing a menu and a line of text + one connection, from launch", nullptr, "startup_text"},
    {"startup_bare", "Start-up from launch, context", "ms", 0, "bare Qt window + one connection, no menu, no text", "startup",
     "startup"},
    {"startup_main", "Start-up from main(), context", "ms", 0,
     "bare Qt window + one connection, from main() (libraries already loaded)"},
    {"sheet", "Exchange sheet of 1,000 kinds, PDF", "ms", 1.3, "Qt: scaled decode of the same pictures + QPdfWriter, same pages"},
    {"check", "\"Kontrola katalogu\", quick check", "ms", 1.3, "list scan + one record query + every picture's header"},
    {"check_memory", "Peak resident memory of the check, context", "MB", 0, "none (grows only with the file names)"},
    {"import", "Import of 1,000 named small JPEGs", "ms", 1.3, "copy + quality-1 encode + one insert per file, C client"},
    {"backup", "Backup, tables + pictures (tar)", "ms", 1.3, "mariadb-dump of the eight tables + tar of scan, synced"},
    {"restore", "Restore into an empty catalogue", "ms", 1.3, "mariadb client loading that dump + tar extracting scan, synced"},
    {"backup_memory", "Peak resident memory of the backup", "MB", 0, "none (flat: see the growth with the catalogue)"},
    {"restore_memory", "Peak resident memory of the restore", "MB", 0, "none (flat: see the growth with the catalogue)"},
    {"memory", "Resident memory after \"Celá sbírka\"", "MB", 1.5,
     "bare Qt window showing a menu and a line of text, holding the same rows (C client)", nullptr, "memory_qt"},
    {"memory_client", "Resident memory, context", "MB", 0, "C client alone holding the same rows", "memory", "memory"},
};

// n = 0 means there were no runs; the other members are then zeros and not measurements, so
// callers test n first.
struct Stats {
    int n = 0;
    double median = 0, min = 0, max = 0;
};

// Takes a copy because it sorts. An even number of runs gives the mean of the middle two: 1, 2, 4,
// 9 has the median (2 + 4) / 2 = 3.
Stats statsOf(QVector<double> v)
{
    Stats s;
    s.n = int(v.size());
    if (v.isEmpty())
        return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.max = v.back();
    const qsizetype m = v.size() / 2;
    s.median = v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
    return s;
}

// Fewer decimals as the value grows: 1.234 becomes 1.23, 12.34 becomes 12.3 and 123.4 becomes 123.
// The limits are tested before rounding, so 99.96 prints as 100.0.
QString num(double v)
{
    if (v >= 100)
        return QString::number(v, 'f', 0);
    if (v >= 10)
        return QString::number(v, 'f', 1);
    return QString::number(v, 'f', 2);
}

// A missing median shows as a dash, whereas range() leaves its column empty.
QString cell(const Stats &s)
{
    return s.n ? num(s.median) : QStringLiteral("–");
}

QString range(const Stats &s)
{
    return s.n ? num(s.min) + QStringLiteral("–") + num(s.max) : QString();
}

// Needs a width for each cell. A cell longer than its width is not cut; it pushes the rest of its
// line to the right.
void line(const QStringList &cells, const QVector<int> &widths)
{
    QString out;
    for (int i = 0; i < cells.size(); ++i) {
        const QString &c = cells[i];
        // Padded as a QString and converted to UTF-8 afterwards, so that "–" or "≤" counts as one
        // column and not as its three bytes.
        out += i == 0 ? c.leftJustified(widths[i]) : c.rightJustified(widths[i]);
        out += QStringLiteral("  ");
    }
    // Empty cells at the end would otherwise leave trailing spaces.
    while (out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    std::printf("%s\n", out.toUtf8().constData());
}

}   // namespace

// Returns false only when the file cannot be read or holds no usable result. A missed goal shows
// in the table and does not change the return value.
bool print(const QString &resultsFile)
{
    QFile f(resultsFile);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", resultsFile.toLocal8Bit().constData());
        return false;
    }
    // size -> operation -> side -> values
    QMap<qint64, QMap<QString, QMap<QString, QVector<double>>>> data;
    QStringList readers;   // how the listings were read, per catalogue size
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QStringList p = QString::fromUtf8(raw).simplified().split(QLatin1Char(' '));
        // The reader's name is what follows the first "=" in the fourth word; it is kept once,
        // however many sizes report it.
        if (p.size() == 4 && p[1] == QLatin1String("INFO") && p[2] == QLatin1String("listing")) {
            const QString reader = p[3].section(QLatin1Char('='), 1);
            if (!readers.contains(reader))
                readers << reader;
            continue;
        }
        // A result has five words: size, RESULT, operation, side, value. "5000 RESULT sheet
        // program 812.5" adds 812.5 to the program side of "sheet" at 5000 records. Other lines,
        // the empty one after the last newline included, are passed over.
        if (p.size() != 5 || p[1] != QLatin1String("RESULT"))
            continue;
        bool ok1 = false, ok2 = false;
        const qint64 size = p[0].toLongLong(&ok1);
        const double value = p[4].toDouble(&ok2);
        // A line whose size or value is not a number is dropped whole. Repeated runs append to the
        // same list, which is what the medians are taken from.
        if (ok1 && ok2)
            data[size][p[2]][p[3]] << value;
    }
    if (data.isEmpty()) {
        std::fprintf(stderr, "no results in %s\n", resultsFile.toLocal8Bit().constData());
        return false;
    }

    // Ten columns: each call of line() below passes ten cells, so a new column needs a change here
    // and in all three calls.
    const QVector<int> widths = {42, 8, 9, 15, 9, 15, 7, 6, 9, 10};
    line({QStringLiteral("operation"), QStringLiteral("records"), QStringLiteral("program"), QStringLiteral("min–max"),
          QStringLiteral("floor"), QStringLiteral("min–max"), QStringLiteral("ratio"), QStringLiteral("goal"),
          QStringLiteral("verdict"), QStringLiteral("C client*")},
         widths);
    // QMap keeps its keys sorted, so the sizes come in ascending order; the growth line relies on
    // this for its smallest and largest catalogue.
    const QList<qint64> sizes = data.keys();
    for (const Operation &op : operations) {
        // An operation is shown when some size has results under its own key or under the one it
        // borrows the program's figures from. A borrowed floor alone does not bring the row up.
        bool any = false;
        for (qint64 size : sizes)
            any = any || data.value(size).contains(QLatin1String(op.programOf ? op.programOf : op.key))
                  || data.value(size).contains(QLatin1String(op.key));
        if (!any)
            continue;
        std::printf("%s\n", QString(158, QLatin1Char('-')).toUtf8().constData());
        QMap<qint64, Stats> program, floor;
        bool first = true;
        for (qint64 size : sizes) {
            // value() gives an empty map for an operation not measured at this size and, unlike
            // operator[], adds nothing to the data.
            const auto sides = data.value(size).value(QLatin1String(op.key));
            const auto programSides = op.programOf ? data.value(size).value(QLatin1String(op.programOf)) : sides;
            const Stats p = statsOf(programSides.value(QStringLiteral("program")));
            const auto floorSides = op.floorOf ? data.value(size).value(QLatin1String(op.floorOf)) : sides;
            const Stats fl = statsOf(floorSides.value(QStringLiteral("floor")));
            // Taken from the row's own key even when the other two sides are borrowed.
            const Stats combined = statsOf(sides.value(QStringLiteral("combined")));
            // Stored even without runs, so the growth line has to test n again.
            program[size] = p;
            floor[size] = fl;
            QString ratio, goal, verdict;
            // The test on the floor's median also prevents a division by zero.
            if (p.n && fl.n && fl.median > 0) {
                const double r = p.median / fl.median;
                ratio = QString::number(r, 'f', 2);
                if (op.goal > 0) {
                    goal = QStringLiteral("≤ ") + QString::number(op.goal, 'f', 1);
                    // Compares the unrounded ratio: 1.304 prints as 1.30 and still misses a goal
                    // of 1.3.
                    verdict = r <= op.goal ? QStringLiteral("met") : QStringLiteral("MISSED");
                }
            } else if (QLatin1String(op.key) == QLatin1String("key_prefix") && p.n) {
                // This operation has no floor to divide by, so its median is held against a fixed
                // limit in milliseconds.
                goal = QStringLiteral("< 16 ms");
                verdict = p.median < 16 ? QStringLiteral("met") : QStringLiteral("MISSED");
            }
            // Only the first size of an operation carries the title; the rows below it leave that
            // cell empty.
            QString title = first ? QString::fromUtf8(op.title) + QStringLiteral(" [") + QLatin1String(op.unit) + QLatin1Char(']')
                                  : QString();
            first = false;
            line({title, QString::number(size), cell(p), range(p), fl.n ? cell(fl) : QString(), fl.n ? range(fl) : QString(),
                  ratio, goal, verdict, combined.n ? num(combined.median) : QString()},
                 widths);
        }
        if (sizes.size() >= 2) {
            // Only the two ends are compared; sizes in between do not affect the growth.
            const qint64 a = sizes.front(), b = sizes.back();
            // Gives the largest catalogue's median as a multiple of the smallest one's: 20 and 50
            // give ×2.5. It stays empty when either end has no runs or the smallest median is
            // zero.
            auto growth = [&](const QMap<qint64, Stats> &m) {
                return m[a].n && m[b].n && m[a].median > 0
                           ? QStringLiteral("×") + QString::number(m[b].median / m[a].median, 'f', 1)
                           : QString();
            };
            QString goal, verdict;
            if (op.flat > 0 && program[a].n && program[b].n && program[a].median > 0) {
                goal = QStringLiteral("≤ ×") + QString::number(op.flat, 'f', 1);
                // Judges the program's side only. With a limit of 1.2, medians of 100 and 115 are
                // flat, while 100 and 130 grow.
                verdict = program[b].median / program[a].median <= op.flat ? QStringLiteral("flat") : QStringLiteral("GROWS");
            }
            line({QStringLiteral("  growth %1 → %2").arg(a).arg(b), QString(), growth(program), QString(), growth(floor),
                  QString(), QString(), goal, verdict, QString()},
                 widths);
        }
        std::printf("  floor: %s\n", op.floor);
    }
    std::printf("%s\n", QString(158, QLatin1Char('-')).toUtf8().constData());
    if (!readers.isEmpty())
        std::printf("Listing reader: %s (client-library: the fast path; row-by-row: the fallback).\n",
                    readers.join(QStringLiteral(", ")).toUtf8().constData());
    std::printf("program, floor: medians; min–max: the spread of the runs (the machine's noise).\n"
                "* C client: the C client reading the program's own statement (record and display columns in one).\n");
    return true;
}

}
