#pragma once
// Every message box, confirmation and picture-open dialog of the program goes
// through this interface. The program uses the Qt boxes; tests and the
// benchmark install a scripted implementation (tests/scripteddialogs.h) that
// records what was shown and answers for the user.

#include <QString>
#include <QStringList>
#include <memory>

class QPrinter;
class QWidget;

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A plain message box with one OK button.
    virtual void message(QWidget *parent, const QString &text) = 0;
    // A question box with Yes and No; true for Yes.
    virtual bool confirm(QWidget *parent, const QString &title, const QString &text) = 0;
    // A picture-open dialog offering every picture format Qt can read; empty when cancelled.
    virtual QString openPicture(QWidget *parent) = 0;
    // A file dialog for opening (`save` false) or saving a file of the kind
    // `filter` describes ("Zálohy (*.tar)"); empty when cancelled.
    virtual QString chooseFile(QWidget *parent, const QString &title, const QString &filter, bool save,
                               const QString &suggested = {}) = 0;
    // A folder dialog; empty when cancelled.
    virtual QString chooseFolder(QWidget *parent, const QString &title) = 0;
    // A question with one line of text to fill in, offering `text`; the text
    // typed, or a null string when cancelled.
    virtual QString askText(QWidget *parent, const QString &title, const QString &label, const QString &text) = 0;
    // The system's print dialog for `printer`; true when the user chose to print.
    virtual bool choosePrinter(QWidget *parent, QPrinter &printer) = 0;

    static Dialogs &instance();
    // Takes ownership; nullptr restores the Qt dialogs.
    static void install(Dialogs *dialogs);
};

// Short form used by the windows.
inline Dialogs &dialogs()
{
    return Dialogs::instance();
}

// The top-level error report: shows an exception that escaped every handler
// in a message box; the program goes on.
void reportUnhandled(const QString &what);
// Call only inside a catch block: reports the exception being handled
// (a database error by the server's message) through reportUnhandled.
void reportCurrentException();

class QtDialogs : public Dialogs {
public:
    void message(QWidget *parent, const QString &text) override;
    bool confirm(QWidget *parent, const QString &title, const QString &text) override;
    QString openPicture(QWidget *parent) override;
    QString chooseFile(QWidget *parent, const QString &title, const QString &filter, bool save,
                       const QString &suggested = {}) override;
    QString chooseFolder(QWidget *parent, const QString &title) override;
    QString askText(QWidget *parent, const QString &title, const QString &label, const QString &text) override;
    bool choosePrinter(QWidget *parent, QPrinter &printer) override;
};
