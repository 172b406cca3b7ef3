#include "app/app.h"
#include "app/checkcommand.h"
#include "app/commands.h"
#include "backup/staging.h"
#include "browser/formmain.h"
#include "connection/database.h"
#include "connection/errors.h"
#include "connection/privateserver.h"
#include "connection/settings.h"
#include "connection/tls.h"
#include "records/types.h"
#include "editor/formnovyzaznam.h"
#include "help/formhelp.h"
#include "widgets/czech.h"
#include "widgets/dialogs.h"
#include "widgets/formcelyobraz.h"
#include "widgets/symbolstyle.h"

#include <QDir>
#include <QIcon>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

static void initDesktopResources()
{
    Q_INIT_RESOURCE(desktop);
}

VzApplication::VzApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    initDesktopResources();
    setApplicationName(QStringLiteral("vorna_zodidivivuzo"));
    setDesktopFileName(QStringLiteral("cz.plechovky.vorna_zodidivivuzo"));
    setWindowIcon(QIcon(QStringLiteral(":/desktop/vorna_zodidivivuzo.svg")));
    installCzechTranslations(*this);
    setStyle(new SymbolStyle);
}

bool VzApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportCurrentException();
    }
    return false;
}

QString startupDatabaseMessage(const QString &host)
{
    return QStringLiteral("Nepodařilo se spojit s databází, zkontrolujte zda ") + host + QStringLiteral(" běží.");
}

QString startupDatabaseMessage(const QString &host, const DatabaseError &e)
{
    if (e.isHandshakeFailure())
        return QStringLiteral("Server %1 neodpověděl jako databázový server MariaDB nebo MySQL: spojení skončilo hned "
                              "při navazování. Na této adrese a portu nejspíš běží jiný program, nebo server spojení "
                              "ukončil.")
            .arg(host);
    return startupDatabaseMessage(host);
}

QString startupOtherMessage()
{
    return QStringLiteral("Nepodařilo se spustit aplikaci.");
}

namespace {
void prepareCatalogueFolder(const QString &dir)
{
    if (!QDir().mkpath(dir) || !QDir(dir).mkpath(ScanFiles::dir()))
        throw AppError(QStringLiteral("Složku katalogu %1 nelze vytvořit.").arg(dir));
    if (!QDir::setCurrent(dir))
        throw AppError(QStringLiteral("Do složky katalogu %1 nelze přejít.").arg(dir));
}

// A restore that a crash interrupted (its staging folder is still in the
// catalogue folder) is finished or undone before anything else uses the
// catalogue, before the scan folder is made where it went missing, and
// the collector is told what became of it. A connection of its own, made
// only when there is such a folder. Throws DatabaseError.
void settleInterruptedRestores(const ConnectionSettings &settings)
{
    if (!Backup::hasStagingFolders(settings.catalogueDir))
        return;
    Database db;
    db.open(settings);
    QStringList told;
    for (const Backup::SettledRestore &s : Backup::settleInterruptedRestores(db, settings.catalogueDir))
        told << s.message;
    db.close();
    if (!told.isEmpty())
        dialogs().message(nullptr, told.join(QStringLiteral("\n\n")));
}

// A failed start is told in a message box, and on the error output for a
// program started from a terminal or a script.
void reportFailedStart(const QString &message)
{
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    dialogs().message(nullptr, message);
}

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

namespace {

// With nothing configured the program runs on the user's private server:
// started (or joined, when another copy runs it) here, with the database and
// its tables made on first use, and released when the program ends.
// A failure is shown to the user and ends the program.
std::unique_ptr<PrivateServer> startPrivateServer(ConnectionSettings &settings)
{
    auto server = std::make_unique<PrivateServer>();
    try {
        server->start();
        settings.socket = server->socketPath();
        createSchemaOnServer(settings);
        return server;
    } catch (const AppError &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        dialogs().message(nullptr, e.message());
    } catch (const DatabaseError &e) {
        std::fprintf(stderr, "%s\n%s\n", startupDatabaseMessage(settings.host).toLocal8Bit().constData(),
                     e.serverMessage().toLocal8Bit().constData());
        dialogs().message(nullptr, startupDatabaseMessage(settings.host));
    }
    return nullptr;
}

// SIGTERM, SIGINT and SIGHUP (the session ends, Ctrl+C in a terminal) close
// the main window like "Konec", so that the private server is released too.
class CloseOnSignals {
public:
    explicit CloseOnSignals(QWidget *window)
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_fds) != 0)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(s_fds[1], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, window, [window] {
            char byte;
            [[maybe_unused]] const auto n = ::read(s_fds[1], &byte, 1);
            window->close();
            QCoreApplication::quit();
        });
        struct sigaction sa {};
        sa.sa_handler = [](int) {
            const int saved = errno;
            [[maybe_unused]] const auto n = ::write(s_fds[0], "x", 1);
            errno = saved;
        };
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (int sig : {SIGTERM, SIGINT, SIGHUP})
            ::sigaction(sig, &sa, &m_old[sig]);
    }
    ~CloseOnSignals()
    {
        if (!m_notifier)
            return;
        for (int sig : {SIGTERM, SIGINT, SIGHUP})
            ::sigaction(sig, &m_old[sig], nullptr);
        m_notifier.reset();
        ::close(s_fds[0]);
        ::close(s_fds[1]);
    }
    CloseOnSignals(const CloseOnSignals &) = delete;
    CloseOnSignals &operator=(const CloseOnSignals &) = delete;

private:
    static inline int s_fds[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_old[NSIG] {};
};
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
    ConnectionSettings settings = options.connection;
    // Declared before the windows, so it is released after they are gone.
    std::unique_ptr<PrivateServer> privateServer;
    if (!options.serverConfigured) {
        privateServer = startPrivateServer(settings);
        if (!privateServer)
            return 1;
    }

    if (options.check)
        return runCheckCommand(arguments);   // no window: the report goes to the standard output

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

    if (isCommandLineJob(options)) {
        StartOptions job = options;
        job.connection = settings;
        return runCommandLineJob(job);
    }

    // The four windows, in their order, inside one protected block.
    std::unique_ptr<TFormMain> formMain;
    try {
        settleInterruptedRestores(settings);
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
    } catch (const InsecureServerError &e) {
        // refused for its certificate or for offering no encryption: the reason, not "is it running"
        formMain.reset();
        Database::main().close();
        reportFailedStart(e.message());
        return 1;
    } catch (const DatabaseError &e) {
        formMain.reset();
        Database::main().close();
        reportFailedStart(startupDatabaseMessage(settings.host, e));
        return 1;
    } catch (...) {
        formMain.reset();
        Database::main().close();
        reportFailedStart(startupOtherMessage());
        return 1;
    }

    formMain->show();
    std::unique_ptr<CloseOnSignals> closeOnSignals;
    if (privateServer)
        closeOnSignals = std::make_unique<CloseOnSignals>(formMain.get());
    if (afterStart)
        QTimer::singleShot(0, formMain.get(), [&] { afterStart(*formMain); });
    const int status = QApplication::exec();
    closeOnSignals.reset();
    formMain.reset();
    return status;
}
