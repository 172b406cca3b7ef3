#pragma once
// The review of a folder of named scans before it is imported, the import
// with its progress, and the summary: every file with what its name says
// and its state; rows can be left out; the lookup values the chosen files
// need are listed once each and added only when the collector ticks that;
// the summary can be saved as a text file.

#include "import/scanimport.h"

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

    // The handlers.
    void ImportBtnClick();
    void UlozitSouhrnBtnClick();
    void GridSouboryChanged();

    // Controls, by their objectName.
    QLabel *LabelSlozka = nullptr;
    QTableWidget *GridSoubory = nullptr;
    QCheckBox *PridatHodnotyCheck = nullptr;
    QListWidget *ChybejiciHodnoty = nullptr;
    QPushButton *ImportBtn = nullptr;
    QPlainTextEdit *SouhrnText = nullptr;
    QPushButton *UlozitSouhrnBtn = nullptr;
    QPushButton *ZavritBtn = nullptr;

private:
    void fillGrid();
    void showChosen();

    Database &m_db;
    ScanImport::Folder m_folder;
    ScanImport::Summary m_summary;
    int m_imported = 0;
    bool m_filling = false;
};
