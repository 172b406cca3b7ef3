#pragma once
// Program start-up: settings, the catalogue folder, the four windows in their
// order, the event loop, and the two start-up failure messages.

#include <QApplication>
#include <QStringList>
#include <functional>

class TFormMain;

// The application object. Its notify() is the top-level error report: an
// exception that no handler caught is shown, and the program keeps running.
class VzApplication : public QApplication {
public:
    VzApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Runs the program with the given arguments (arguments[0] is the program).
// `afterStart` runs once the main window is shown, inside the event loop
// (used by tests that drive a whole run in a child process).
// Returns the exit status: 0 after a normal close, non-zero after a start-up failure.
int runProgram(const QStringList &arguments, const std::function<void(TFormMain &)> &afterStart = {});

// Messages of a failed start: the server cannot be reached, or (with the
// failure) something at its address answered that is no database server.
class DatabaseError;
QString startupDatabaseMessage(const QString &host);
QString startupDatabaseMessage(const QString &host, const DatabaseError &e);
QString startupOtherMessage();

struct ConnectionSettings;
// Creates the database (utf8mb4, Czech collation) and its tables on the
// server the settings name, where missing. Throws DatabaseError.
int createSchemaOnServer(ConnectionSettings settings);
