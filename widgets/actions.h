#pragma once
// The one path of a window action's failure. An action runs its work
// through runAction; a failure the work does not handle itself is told in
// one message box in the window's own words, and its reason goes to the
// program's log (connection/log.h), so that it can be learnt afterwards.
// The words are the table below: the texts the windows show when an action
// fails.

#include <QString>

#include <functional>

class QWidget;

namespace Messages {
// The server cannot be reached, or went away during the action.
inline QString connection()
{
    return QStringLiteral("Nepodařilo se spojit s databází");
}
inline QString loadData()
{
    return QStringLiteral("Nepodařilo se načíst data!");
}
inline QString loadScan()
{
    return QStringLiteral("Nepodařilo se načíst scan!");
}
inline QString loadFile()
{
    return QStringLiteral("Nepodařilo se načíst soubor!");
}
inline QString saveFile()
{
    return QStringLiteral("Nepodařilo se uložit soubor!");
}
inline QString deleteScan()
{
    return QStringLiteral("Nepodařilo se smazat scan!");
}
inline QString deleteFile()
{
    return QStringLiteral("Nepodařilo se odstranit soubor!");
}
// The editor: no picture could be loaded, or the full scan of an unsaved change.
inline QString noFileChosen()
{
    return QStringLiteral("Nevybral jsi žádný soubor!");
}
inline QString notSaved()
{
    return QStringLiteral("Neuložil jsi úpravy");
}
// The editor's loading of a scan, where the server went away meanwhile.
inline QString connectionBroken()
{
    return QStringLiteral("Chyba spojení s databází.");
}
// A job (backup, restore, export) stopped for a reason it cannot word.
inline QString unfinished()
{
    return QStringLiteral("Akci se nepodařilo dokončit.");
}
// A repair of the catalogue check stopped before its end.
inline QString repairFailed()
{
    return QStringLiteral("Opravu se nepodařilo dokončit. Katalog zkontrolujte znovu.");
}
}

// Runs `work`, the window action `action` (its name for the log). A
// database failure it lets out is told as DatabaseError::userMessage words
// it (Messages::connection() for a lost server), any other failure as
// `otherMessage`. True when the work ended normally.
bool runAction(QWidget *parent, const char *action, const QString &otherMessage, const std::function<void()> &work);

// The words of an action that says more than one fixed text.
struct FailureWords {
    QString other;                                 // any failure but the server's
    QString connection = Messages::connection();   // the server cannot be reached (userMessage's fallback)
    // When set, an AppError (a failure the program explains itself) is
    // worded from its message, e.g. "Kontrolu nelze provést: <message>".
    std::function<QString(const QString &message)> explained;
};
bool runAction(QWidget *parent, const char *action, const FailureWords &words, const std::function<void()> &work);
