// Taking the catalogue out and bringing it back: "Zálohovat katalog...",
// "Obnovit ze zálohy..." and "Exportovat seznam..." of the "Soubor" menu.
// The work is done by the core (catalogue/backup, catalogue/csvexport);
// this file asks for the file, shows the progress and the result.

#include "browser/formmain.h"
#include "widgets/actions.h"
#include "backup/backup.h"
#include "export/csvexport.h"
#include "connection/errors.h"
#include "records/clock.h"
#include "widgets/dialogs.h"
#include "widgets/jobprogress.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>

namespace {
const QString kArchives = QStringLiteral("Zálohy katalogu (*.tar);;Všechny soubory (*)");

// Runs one job, turning its failures into a message.
template <typename Work>
bool runJob(QWidget *parent, Work &&work)
{
    bool done = false;
    runAction(parent, "hlavní okno",
              FailureWords{Messages::unfinished(), Messages::connection(), [](const QString &m) { return m; }}, [&] {
                  try {
                      work();
                      done = true;
                  } catch (const Backup::Cancelled &) {
                      dialogs().message(parent, QStringLiteral("Zrušeno, nic se nezměnilo."));
                  }
              });
    return done;
}
}

void TFormMain::ZalohovatClick()
{
    const QString suggested = QDir(MySQL57Connection1.settings().catalogueDir)
                                  .filePath(QStringLiteral("zaloha-%1.tar").arg(QDate::currentDate().toString(Qt::ISODate)));
    const QString path = dialogs().chooseFile(this, QStringLiteral("Zálohovat katalog"), kArchives, true, suggested);
    if (path.isEmpty())
        return;
    runJob(this, [&] {
        JobProgress progress(this, QStringLiteral("Zálohování katalogu"));
        const Backup::Summary s = Backup::write(MySQL57Connection1, QDir::currentPath(), path, progress.callback());
        dialogs().message(this, QStringLiteral("Záloha je uložena v %1: %2.").arg(path, s.text()));
    });
}

void TFormMain::ObnovitClick()
{
    if (m_readOnly)
        return;
    const QString path = dialogs().chooseFile(this, QStringLiteral("Obnovit ze zálohy"), kArchives, false);
    if (path.isEmpty())
        return;
    const QString catalogueDir = QDir::currentPath();
    const bool restored = runJob(this, [&] {
        // The whole archive is checked before the collector is asked anything.
        Backup::Summary inArchive;
        {
            JobProgress progress(this, QStringLiteral("Kontrola zálohy"));
            inArchive = Backup::verify(path, progress.callback());
        }
        const Backup::CurrentState now = Backup::currentState(MySQL57Connection1, catalogueDir);
        if (!now.empty()) {
            const QString question =
                QStringLiteral("Katalog obsahuje %1 záznamů a %2 souborů scanů. Obnova je nahradí zálohou z %3 (%4).\n\n"
                               "Současný stav se nejdřív uloží do složky „zalohy“ v katalogu. Pokračovat?")
                    .arg(now.records)
                    .arg(now.files)
                    .arg(QLocale().toString(inArchive.created, QLocale::ShortFormat), inArchive.text());
            if (!dialogs().confirm(this, QStringLiteral("Obnovit ze zálohy"), question))
                throw Backup::Cancelled();
        }
        // From here until the restore is done, no can is saved by anybody:
        // the safety backup keeps exactly the state the restore replaces
        // (also a can another collector saved while the question was shown).
        FileLock noSaves;
        {
            JobProgress progress(this, QStringLiteral("Obnova katalogu"));
            noSaves = Backup::excludeSaves(catalogueDir, progress.callback());
        }
        if (!Backup::currentState(MySQL57Connection1, catalogueDir).empty()) {
            JobProgress progress(this, QStringLiteral("Záloha současného stavu"));
            Backup::writeSafetyBackup(MySQL57Connection1, catalogueDir, Clock::now(), progress.callback());
        }
        JobProgress progress(this, QStringLiteral("Obnova katalogu"));
        Backup::restore(MySQL57Connection1, catalogueDir, path, progress.callback());
        dialogs().message(this, QStringLiteral("Katalog je obnovený ze zálohy: %1.").arg(inArchive.text()));
    });
    if (restored && m_gridView) {
        HideSelectedUpravy();
        Refresh();
    }
}

void TFormMain::ExportovatClick()
{
    if (!m_gridView || !DBGridMain->isVisible()) {
        dialogs().message(this, QStringLiteral("Nejdřív zobrazte seznam, který chcete exportovat."));
        return;
    }
    const QString path = dialogs().chooseFile(this, QStringLiteral("Exportovat seznam"),
                                              QStringLiteral("Tabulka CSV (*.csv);;Všechny soubory (*)"), true,
                                              QDir::home().filePath(QStringLiteral("sbirka.csv")));
    if (path.isEmpty())
        return;
    // The visible columns in the order the collector arranged them, the
    // texts as the grid shows them, the rows in the view's order.
    const QHeaderView *h = DBGridMain->horizontalHeader();
    QList<int> columns;
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (!DBGridMain->isColumnHidden(logical))
            columns << logical;
    }
    QStringList header;
    for (int c : columns)
        header << m_model->headerData(c, Qt::Horizontal).toString();
    runJob(this, [&] {
        Csv::write(path, header, m_model->rowCount(), [&](qsizetype row) {
            QStringList fields;
            for (int c : columns)
                fields << m_model->data(m_model->index(int(row), c)).toString();
            return fields;
        });
        dialogs().message(this, QStringLiteral("Seznam (%1 řádků) je uložen v %2.").arg(m_model->rowCount()).arg(path));
    });
}
