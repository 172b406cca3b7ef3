#include "app/app.h"
#include "app/commands.h"
#include "browser/formmain.h"
#include "catalogue/database.h"
#include "catalogue/errors.h"
#include "catalogue/settings.h"
#include "catalogue/types.h"
#include "editor/formnovyzaznam.h"
#include "help/formhelp.h"
#include "widgets/dialogs.h"
#include "widgets/formcelyobraz.h"

#include <QDir>
#include <QTimer>
#include <cstdio>
#include <memory>

VzApplication::VzApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("vorna_zodidivivuzo"));
}

bool VzApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const DatabaseError &e) {
        reportUnhandled(e.serverMessage());
    } catch (const AppError &e) {
        reportUnhandled(e.message());
    } catch (const std::exception &e) {
        reportUnhandled(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        reportUnhandled(QStringLiteral("neznámá chyba"));
    }
    return false;
}

QString startupDatabaseMessage(const QString &host)
{
    return QStringLiteral("Nepodařilo se spojit s databází, zkontrolujte zda ") + host + QStringLiteral(" běží.");
}

QString startupOtherMessage() { return QStringLiteral("Nepodařilo se spustit aplikaci."); }

namespace {
void prepareCatalogueFolder(const QString &dir)
{
    if (!QDir().mkpath(dir) || !QDir(dir).mkpath(ScanFiles::dir()))
        throw AppError(QStringLiteral("Složku katalogu %1 nelze vytvořit.").arg(dir));
    if (!QDir::setCurrent(dir))
        throw AppError(QStringLiteral("Do složky katalogu %1 nelze přejít.").arg(dir));
}

int createSchemaOnServer(ConnectionSettings c)
{
    const QString dbName = c.database;
    c.database.clear();
    Database db;
    db.open(c);
    // The name is a setting, not user typing in the window; still quote it
    // as an identifier so that it cannot change the statement.
    QString quoted = dbName;
    quoted.replace(QLatin1Char('`'), QLatin1String("``"));
    db.exec(QStringLiteral("CREATE DATABASE IF NOT EXISTS `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_czech_ci").arg(quoted));
    db.exec(QStringLiteral("USE `%1`").arg(quoted));
    db.createSchema();
    db.close();
    return 0;
}
}

int runProgram(const QStringList &arguments, const std::function<void(TFormMain &)> &afterStart)
{
    StartOptions options;
    try {
        options = loadStartOptions(arguments);
    } catch (const AppError &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        dialogs().message(nullptr, e.message());
        return 2;
    }
    const ConnectionSettings &settings = options.connection;

    if (options.createSchema) {
        try {
            return createSchemaOnServer(settings);
        } catch (const DatabaseError &e) {
            std::fprintf(stderr, "%s\n%s\n", startupDatabaseMessage(settings.host).toLocal8Bit().constData(),
                         e.serverMessage().toLocal8Bit().constData());
            return 1;
        } catch (const AppError &e) {
            std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
            return 1;
        }
    }

    if (isCommandLineJob(options))
        return runCommandLineJob(options);

    // The four windows, in their order, inside one protected block.
    std::unique_ptr<TFormMain> formMain;
    try {
        prepareCatalogueFolder(settings.catalogueDir);
        formMain = std::make_unique<TFormMain>(settings);
        // The instances made at start are never shown: the actions create
        // their own. They are children of the main window and go with it.
        // The editor and the help build their contents only if they are
        // ever shown, so the start does not wait for controls, lookup lists
        // and pictures nobody sees (the main window has already proved the
        // connection).
        TFormNovyZaznam::createUnbuilt(formMain.get());
        new TFormCelyObraz(formMain.get());
        TFormHelp::createUnbuilt(formMain.get());
    } catch (const DatabaseError &) {
        formMain.reset();
        Database::main().close();
        dialogs().message(nullptr, startupDatabaseMessage(settings.host));
        return 1;
    } catch (...) {
        formMain.reset();
        Database::main().close();
        dialogs().message(nullptr, startupOtherMessage());
        return 1;
    }

    formMain->show();
    if (afterStart)
        QTimer::singleShot(0, formMain.get(), [&] { afterStart(*formMain); });
    const int status = QApplication::exec();
    formMain.reset();
    return status;
}
