#pragma once
// Encrypted and verified connections to a server on another machine.
//
// A server reached through a unix socket or at a loopback address
// (localhost, 127.x.x.x, ::1) is spoken to as it always was. Every other
// server is spoken to only over TLS, after its certificate was verified
// against the CA file of the settings (or the system's store) and found
// valid today and, unless the settings say otherwise, issued to the name
// the settings give the server. Nothing, not even the login, goes to a
// server that fails this. "ssl=off" in the settings speaks to such a server
// in the clear, and the program then says so.
//
// Qt's MySQL driver hands the CA file, the certificate and the key to the
// client library, but (up to Qt 6.5) has no option to require TLS or to
// check the server's name: the library would then go on in the clear when
// the server, or someone in between, offers no TLS, and accept any
// certificate of the CA whatever name it bears. So the program puts its own
// mysql_real_connect in front of the library's (the executable exports it,
// and the driver's call binds to it). It gives every connection the limit
// on a server's packet (errors.h); for a connection opened under a
// ConnectGuard it also switches both checks on; then it calls the library's
// own. Should the driver ever bypass it
// (another client library), the guard notices and the connection is
// refused rather than left unchecked.

#include "connection/errors.h"
#include "connection/settings.h"

#include <QSqlDatabase>
#include <QStringList>

namespace Tls {

// Whether `host` names this machine (a name is taken as written: only
// "localhost" counts).
bool isLocal(const QString &host);

// How to speak to one server of the settings.
struct Plan {
    bool encrypt = false;
    bool verifyName = true;
    QStringList connectOptions;   // for QSqlDatabase::setConnectOptions
    QString caSource;             // the CA file, or the system's store, in words
};
Plan planFor(const ConnectionSettings &settings, const QString &host);

// Whether the settings send this server everything in the clear although
// it is on another machine (ssl=off).
bool inTheClear(const ConnectionSettings &settings, const QString &host);

// Switches the checks of `plan` on for connections this thread opens while
// the guard lives (read by the stand-in connect).
struct ConnectGuard {
    explicit ConnectGuard(const Plan &plan);
    ~ConnectGuard();
    ConnectGuard(const ConnectGuard &) = delete;
    ConnectGuard &operator=(const ConnectGuard &) = delete;

    const bool verifyName;
    bool applied = false;   // the checks were switched on for the connection made under the guard
};

// Whether the open connection `db` is encrypted, as the client library
// itself knows it (not as the server says).
bool isEncrypted(const QSqlDatabase &db);

// The collector's message for a connection to `server` ("host:port") the
// client library refused with `code` and `text`, when it was refused for
// TLS; empty otherwise.
QString refusal(const QString &server, const QString &host, const Plan &plan, int code, const QString &text);

}   // namespace Tls

// A server refused for its certificate, or for offering no encryption: the
// message names the reason.
class InsecureServerError : public AppError {
public:
    using AppError::AppError;
};
