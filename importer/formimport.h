#pragma once
// The review of a folder of named scans before it is imported, the import
// with its progress, and the summary: every file with what its name says
// and its state; rows can be left out; the lookup values the chosen files
// need are listed once each and added only when the collector ticks that;
// the summary can be saved as a text file.

#include "import/scanimport.h"
#include "widgets/testaccess.h"

#include <QDialog>

class Database;
class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

class TFormImport : public QDialog {
    Q_OBJECT
public:
    TFormImport(Database &db, ScanImport::Folder folder, QWidget *parent = nullptr);

    // Which rows are chosen (parallel to the folder's files).
    QList<bool> chosenRows() const;
    // Records imported so far (the caller reloads its listing once when > 0).
    int importedCount() const { return m_imported; }

private:
    VZ_WINDOW_TESTS

    // The handlers.
    void ImportBtnClick();
    void UlozitSouhrnBtnClick();
    void GridSouboryChanged();

    // Controls, by their objectName, top to bottom.
    QLabel *LabelSlozka = nullptr;             // the folder, its number of pictures and how many are in each state
    QTableWidget *GridSoubory = nullptr;       // one row per file: a tick to import it, its state, what its name says
    QCheckBox *PridatHodnotyCheck = nullptr;   // "Přidat do seznamů chybějící hodnoty (N):"
    QListWidget *ChybejiciHodnoty = nullptr;   // the lookup values the chosen files need and the lists lack
    QPlainTextEdit *SouhrnText = nullptr;      // the summary after the import (hidden before)
    QPushButton *UlozitSouhrnBtn = nullptr;    // "Uložit souhrn..." (shown with the summary)
    QPushButton *ImportBtn = nullptr;          // "Importovat (N)"
    QPushButton *ZavritBtn = nullptr;          // "Zavřít"

    void fillGrid();
    void showChosen();

    Database &m_db;
    ScanImport::Folder m_folder;
    ScanImport::Summary m_summary;
    int m_imported = 0;
    bool m_filling = false;
};
