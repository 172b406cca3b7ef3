#pragma once
// The window of the catalogue check ("Kontrola katalogu..."): runs the check
// with a progress bar and Cancel, shows what it found grouped by kind, and
// offers the safe repairs, each after a question that says what will change.
// The check and the repairs themselves are the core's (CatalogueCheck); the
// window only shows them and asks.

#include "check/cataloguecheck.h"
#include "widgets/testaccess.h"

#include <QDialog>
#include <QElapsedTimer>
#include <functional>

class Database;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TFormKontrola : public QDialog {
    Q_OBJECT
public:
    explicit TFormKontrola(Database &db, QWidget *parent = nullptr);

    // The last check's report.
    const CatalogueCheck::Report &report() const { return m_report; }
    // Records or lookup values were changed here: the main window reloads its listing.
    bool catalogueChanged() const { return m_changed; }
    bool running() const { return m_running; }
    // Starts the check once the window is shown.
    void startWhenShown() { m_startWhenShown = true; }
    // For an account that may only read: the check runs, the repairs stay
    // disabled with `reason` as their tooltip.
    void setReadOnly(const QString &reason);

private:
    VZ_WINDOW_TESTS

    // Called at every step of a running check (tests use it to press Cancel).
    std::function<void(const CatalogueCheck::Progress &)> progressObserver;

    // ---- Controls (objectName = member name) ---------------------------
    // Top to bottom: the kind of check and its start, the progress, what
    // was found, and a row of the repairs with "Zavřít".
    QCheckBox *CheckBoxDukladna = nullptr;         // "Důkladná kontrola": every picture read whole
    QPushButton *StartBtn = nullptr;               // "Zkontrolovat" ("Zkontrolovat znovu" after a check)
    QProgressBar *ProgressBarKontrola = nullptr;   // the running check's progress
    QPushButton *CancelBtn = nullptr;              // "Zrušit": stops the running check
    QLabel *LabelStav = nullptr;                   // the phase being checked, then the outcome
    QTreeWidget *TreeNalezy = nullptr;             // the findings, grouped under one heading per kind
    QPushButton *ThumbBtn = nullptr;               // "Vytvořit chybějící náhledy (N)..."
    QPushButton *MoveBtn = nullptr;                // "Přesunout nepoužité soubory (N)..."
    QPushButton *EditRecordBtn = nullptr;          // "Upravit záznam...": the selected record with a missing lookup value
    QPushButton *DeleteValuesBtn = nullptr;        // "Smazat nepoužité hodnoty (N)..."
    QPushButton *MergeValuesBtn = nullptr;         // "Sloučit zdvojené hodnoty (N)..."
    QPushButton *CloseBtn = nullptr;               // "Zavřít"

    // The finding a row of TreeNalezy shows; nullptr for a heading.
    const CatalogueCheck::Finding *findingOf(const QTreeWidgetItem *item) const;

private slots:
    void StartBtnClick();          // runs the check (again)
    void CancelBtnClick();         // stops a running check
    void ThumbBtnClick();          // makes the missing thumbnails again
    void MoveBtnClick();           // moves orphans and temporaries into scan/nepouzite
    void EditRecordBtnClick();     // opens the editor on the record of the selected finding
    void DeleteValuesBtnClick();   // deletes the unused lookup values
    void MergeValuesBtnClick();    // merges the values a list holds more than once

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void buildWindow();
    void showReport();
    void updateButtons();
    bool progress(const CatalogueCheck::Progress &p);
    // Shows what a repair did, then checks again.
    void finishRepair(const CatalogueCheck::RepairResult &result);
    // Runs a repair of the lookup lists and shows what it did; after a
    // failure the listing is reloaded anyway (some values may have changed).
    void finishValueRepair(const std::function<CatalogueCheck::RepairResult()> &repair);

    Database &m_db;
    CatalogueCheck::Report m_report;
    bool m_hasReport = false;
    bool m_running = false;
    bool m_cancel = false;
    bool m_changed = false;
    bool m_closeWhenStopped = false;   // closed during a check: close once it has stopped
    bool m_startWhenShown = false;
    QString m_readOnlyReason;   // set: the account may only read, the repairs stay off
    QElapsedTimer m_shown;      // when the progress was last shown
};
