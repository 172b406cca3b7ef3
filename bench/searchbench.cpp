/*
 * Times the last keystroke of a search word in the real window and leaves behind the files for its
 * floor. Each run types the word but for its last letter, untimed, then times that letter with the
 * search and the repaint. The handler is called directly in place of the timer, and checks after
 * each step end the program rather than let a search that did not happen be reported.
 */
#include "bench/searchbench.h"

#include "browser/formmain.h"
#include "connection/database.h"
#include "listing/listing.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cstdio>

namespace {

void out(const QString &s)
{
    std::printf("%s\n", s.toUtf8().constData());
    std::fflush(stdout);
}

[[noreturn]] void die(const QString &s)
{
    std::fprintf(stderr, "vz_bench: %s\n", s.toUtf8().constData());
    std::exit(1);
}

void writeLines(const QString &path, const QStringList &lines)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        die(QStringLiteral("cannot write %1").arg(path));
    for (const QString &l : lines)
        f.write(l.toUtf8() + '\n');
}

}   // namespace

void SearchBench::run(TFormMain &w, const QString &workDir, int runs)
{
    Database &db = Database::main();
    // The word: the largest brand's name as a collector types it, in small
    // letters; the key timed is its last letter.
    w.MenuItem2_2Click();
    QString brand = QStringLiteral("Monster");
    if (w.DBLookupComboBox2->findText(brand) < 0)
        brand = w.DBLookupComboBox2->itemText(0);
    const QString word = brand.toLower().simplified().section(QLatin1Char(' '), 0, 0);
    // One letter must remain as the prefix. "Volt Energy" gives the word "volt" and the prefix
    // "vol"; an empty brand list also ends here.
    if (word.size() < 2)
        die(QStringLiteral("no brand name to search for"));
    const QString prefix = word.chopped(1);

    QStringList statements;
    for (int r = 0; r < runs; ++r) {
        // The filter view with no other condition, the word typed but its last letter.
        w.MenuItem2_2Click();
        w.StornoBtn1Click();
        w.EditHledat->setFocus();
        w.StornoBtnHledatClick();
        QTest::keyClicks(w.EditHledat, prefix);
        // Stopped so that the timer cannot fire later and search a second time.
        w.TimerHledat->stop();
        w.EditHledatChange();
        QCoreApplication::processEvents();
        if (w.HLEDANASLOVA != QStringList{prefix})
            die(QStringLiteral("typing \"%1\" set no search").arg(prefix));

        // Cleared after the preparation, so the log holds the timed key's statements alone.
        db.statementLog().clear();
        const qint64 before = db.statementCount();
        QElapsedTimer t;
        t.start();
        QTest::keyClicks(w.EditHledat, word.right(1));
        // Proves that the key reached the box and would have started the search by itself.
        if (!w.TimerHledat->isActive())
            die(QStringLiteral("a keystroke in the search box started no search"));
        w.TimerHledat->stop();
        w.EditHledatChange();   // what the timer runs when it runs out
        // repaint() paints before it returns, so the drawing falls within the measured time.
        w.DBGridMain->viewport()->repaint();
        const double ms = double(t.nsecsElapsed()) / 1e6;

        if (w.HLEDANASLOVA != QStringList{word} || db.statementCount() == before)
            die(QStringLiteral("typing \"%1\" ran no search").arg(word));
        out(QStringLiteral("RESULT key_search program %1").arg(ms, 0, 'f', 3));
        statements = db.statementLog();
    }
    const Listing::View view = w.currentView();
    // The floor binds these values to the statement's placeholders, so both must be present.
    if (view.binds.isEmpty() || !w.OLDSQL.contains(QLatin1Char('?')))
        die(QStringLiteral("the search's statement carries no bound value"));
    out(QStringLiteral("INFO key_search word=%1 statements=%2 rows=%3")
            .arg(word)
            .arg(statements.size())
            .arg(w.gridModel()->rowCount()));

    // The floor: the very statement the program ran, with the view's bound values.
    QStringList binds;
    // The order is kept, since "?" placeholders are matched by position.
    for (const QVariant &v : view.binds)
        binds << v.toString();
    const QString base = workDir + QStringLiteral("/key_search");
    writeLines(base + QStringLiteral(".sql"), statements);
    writeLines(base + QStringLiteral(".binds"), binds);
    w.StornoBtnHledatClick();
}
