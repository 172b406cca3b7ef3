// "Importovat složku scanů..." of the "Soubor" menu: asks for the folder,
// reads it with progress (catalogue/scanimport), shows the review window
// (importer/) and reloads the listing once when records were added.

#include "browser/formmain.h"
#include "widgets/actions.h"
#include "connection/errors.h"
#include "import/scanimport.h"
#include "importer/formimport.h"
#include "widgets/dialogs.h"
#include "widgets/jobprogress.h"

#include <QDir>

void TFormMain::ImportovatClick()
{
    if (m_readOnly)
        return;
    const QString dir = dialogs().chooseFolder(this, QStringLiteral("Importovat složku scanů"));
    if (dir.isEmpty())
        return;
    int imported = 0;
    runAction(this, "hlavní okno",
              FailureWords{Messages::unfinished(), Messages::connection(), [](const QString &m) { return m; }}, [&] {
                  ScanImport::Folder folder;
                  {
                      JobProgress progress(this, QStringLiteral("Čtení složky scanů"));
                      folder = ScanImport::scanFolder(MySQL57Connection1, dir, progress.callback());
                  }
                  if (folder.state != ScanImport::FolderState::Ok) {
                      dialogs().message(this, folder.message);
                      return;
                  }
                  if (folder.files.isEmpty()) {
                      dialogs().message(this,
                                        QStringLiteral("Ve složce %1 nejsou žádné obrázky.").arg(QDir::toNativeSeparators(dir)));
                      return;
                  }
                  TFormImport review(MySQL57Connection1, std::move(folder), this);
                  review.exec();
                  imported = review.importedCount();
              });
    // Once, after the whole import.
    if (imported > 0 && m_gridView) {
        HideSelectedUpravy();
        Refresh();
    }
}
