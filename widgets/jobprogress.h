#pragma once
// A progress window for a long job of the core (backup, restore, export):
// a bar, the item being worked on and "Zrušit". The job's progress callback
// keeps the window answering, and returns false once the user cancelled.
// The window appears only if the job takes longer than half a second.

#include <QString>
#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

class JobProgress {
public:
    JobProgress(QWidget *parent, const QString &title);
    ~JobProgress();
    // The callback the core's jobs take: (done, total, item) -> go on?
    std::function<bool(qint64, qint64, const QString &)> callback();

private:
    std::unique_ptr<QProgressDialog> m_dialog;
};
