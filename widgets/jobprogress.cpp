/*
 * Turns a job's progress reports into a bar of 1000 steps and passes the user's cancel back as the
 * return value.
 */
#include "widgets/jobprogress.h"

#include <QCoreApplication>
#include <QProgressDialog>

JobProgress::JobProgress(QWidget *parent, const QString &title)
    : m_dialog(std::make_unique<QProgressDialog>(title, QStringLiteral("Zrušit"), 0, 1000, parent))
{
    m_dialog->setWindowTitle(title);
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setMinimumDuration(500);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setValue(0);
}

// Defined here, where QProgressDialog is a complete type that unique_ptr can delete.
JobProgress::~JobProgress() = default;

std::function<bool(qint64, qint64, const QString &)> JobProgress::callback()
{
    // Captures `this`, so the callback must not outlive the JobProgress.
    return [this](qint64 done, qint64 total, const QString &item) {
        // An unknown total leaves the bar alone and avoids dividing by zero; 3 of 8 gives 375.
        if (total > 0)
            m_dialog->setValue(int(qMin<qint64>(1000, done * 1000 / total)));
        if (!item.isEmpty())
            m_dialog->setLabelText(item);
        // Lets a click on the cancel button arrive before it is asked about.
        QCoreApplication::processEvents();
        return !m_dialog->wasCanceled();
    };
}
