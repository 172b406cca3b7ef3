#pragma once
// Every message box, confirmation and picture-open dialog of the program goes
// through this interface. The program uses the Qt boxes; tests install a
// scripted implementation that records what was shown and answers for the user.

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
inline Dialogs &dialogs() { return Dialogs::instance(); }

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

// Scripted answers for tests: records every text shown; confirmations take
// the next queued answer (No when the queue is empty), picture dialogs the
// next queued path (cancel when empty); a print dialog "prints" to the next
// queued PDF file (cancel when empty).
class ScriptedDialogs : public Dialogs {
public:
    QStringList messages;
    QStringList confirmations;       // "title|text"
    QList<bool> answers;
    QStringList pictures;
    QStringList files;               // answers of chooseFile, in order (cancel when empty)
    QStringList folders;             // answers of chooseFolder, in order (cancel when empty)
    QStringList texts;               // answers of askText, in order (cancel when empty)
    QStringList asked;               // "title|label" of every askText
    QStringList printFiles;          // PDF files the print dialog sends the printer to (cancel when empty)
    bool defaultAnswer = false;

    void message(QWidget *, const QString &text) override { messages << text; }
    bool confirm(QWidget *, const QString &title, const QString &text) override
    {
        confirmations << title + QLatin1Char('|') + text;
        return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
    }
    QString openPicture(QWidget *) override { return pictures.isEmpty() ? QString() : pictures.takeFirst(); }
    QString chooseFile(QWidget *, const QString &, const QString &, bool, const QString & = {}) override
    {
        return files.isEmpty() ? QString() : files.takeFirst();
    }
    QString chooseFolder(QWidget *, const QString &) override { return folders.isEmpty() ? QString() : folders.takeFirst(); }
    QString askText(QWidget *, const QString &title, const QString &label, const QString &) override
    {
        asked << title + QLatin1Char('|') + label;
        return texts.isEmpty() ? QString() : texts.takeFirst();
    }
    bool choosePrinter(QWidget *parent, QPrinter &printer) override;
    void clear()
    {
        messages.clear(); confirmations.clear(); answers.clear(); pictures.clear(); files.clear(); folders.clear();
        texts.clear(); asked.clear(); printFiles.clear();
    }
};
