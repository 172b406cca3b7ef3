/*
 * Runs a window's work and turns an exception derived from std::exception into a log entry, one
 * message box and a false result.
 */
#include "widgets/actions.h"

#include "connection/errors.h"
#include "connection/log.h"
#include "widgets/dialogs.h"

bool runAction(QWidget *parent, const char *action, const QString &otherMessage, const std::function<void()> &work)
{
    // With `explained` left empty, an AppError is told as `otherMessage` too.
    return runAction(parent, action, FailureWords{otherMessage, Messages::connection(), {}}, work);
}

bool runAction(QWidget *parent, const char *action, const FailureWords &words, const std::function<void()> &work)
{
    // The handlers are tried from top to bottom; an exception that matches none of them passes on
    // to the caller.
    try {
        work();
        return true;
    } catch (const DatabaseError &e) {
        Log::reason(action, e);
        dialogs().message(parent, e.userMessage(words.connection));
    } catch (const AppError &e) {
        Log::reason(action, e);
        dialogs().message(parent, words.explained ? words.explained(e.message()) : words.other);
    } catch (const std::exception &e) {
        Log::reason(action, e);
        dialogs().message(parent, words.other);
    }
    return false;
}
