#pragma once
// The window of the catalogue check ("Kontrola katalogu..."): runs the check
// with a progress bar and Cancel, shows what it found grouped by kind, and
// offers the safe repairs, each after a question that says what will change.
// The check and the repairs themselves are the core's (CatalogueCheck); the
// window only shows them and asks.

#include "check/cataloguecheck.h"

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

    // Called at every step of a running check (tests use it to press Cancel).
    std::function<void(const CatalogueCheck::Progress &)> progressObserver;

    // ---- Controls (objectName = member name) ---------------------------
    QCheckBox *CheckBoxDukladna = nullptr;
    QPushButton *StartBtn = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QLabel *LabelStav = nullptr;
    QPushButton *CancelBtn = nullptr;
    QTreeWidget *TreeNalezy = nullptr;
    QPushButton *ThumbBtn = nullptr;
    QPushButton *MoveBtn = nullptr;
    QPushButton *EditRecordBtn = nullptr;
    QPushButton *DeleteValuesBtn = nullptr;
    QPushButton *CloseBtn = nullptr;

    // The finding a row of TreeNalezy shows; nullptr for a heading.
    const CatalogueCheck::Finding *findingOf(const QTreeWidgetItem *item) const;

public slots:
    void StartBtnClick();        // runs the check (again)
    void CancelBtnClick();       // stops a running check
    void ThumbBtnClick();        // makes the missing thumbnails again
    void MoveBtnClick();         // moves orphans and temporaries into scan/nepouzite
    void EditRecordBtnClick();   // opens the editor on the record of the selected finding
    void DeleteValuesBtnClick(); // deletes the unused lookup values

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

    Database &m_db;
    CatalogueCheck::Report m_report;
    bool m_hasReport = false;
    bool m_running = false;
    bool m_cancel = false;
    bool m_changed = false;
    bool m_closeWhenStopped = false;   // closed during a check: close once it has stopped
    bool m_startWhenShown = false;
    QElapsedTimer m_shown;         // when the progress was last shown
};
