#include "widgets/actions.h"

#include "connection/errors.h"
#include "connection/log.h"
#include "widgets/dialogs.h"

bool runAction(QWidget *parent, const char *action, const std::function<void()> &work, const QString &otherMessage)
{
    try {
        work();
        return true;
    } catch (const DatabaseError &e) {
        Log::reason(action, e);
        dialogs().message(parent, e.userMessage(Messages::connection()));
    } catch (const std::exception &e) {
        Log::reason(action, e);
        dialogs().message(parent, otherMessage);
    }
    return false;
}
