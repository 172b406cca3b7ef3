/*
 * Decides for each server whether its connection must be encrypted, and enforces that inside the
 * client library's connect call. planFor turns the settings into a Plan; a ConnectGuard built from
 * it publishes itself in t_guard, and mysql_real_connect, reached through the driver, reads it
 * there. The guard must therefore live on the thread that opens the connection, from before the
 * open until it returns. Afterwards isEncrypted asks the library what was really negotiated, and
 * refusal words a TLS failure for the user.
 */
#include "connection/tls.h"

#include <QFileInfo>
#include <QSqlDriver>

#include <arpa/inet.h>
#include <dlfcn.h>

#include <openssl/x509.h>

// The client library's declarations (the connect function's signature and
// the option numbers); the library itself is the copy the driver loaded.
#include <mysql.h>

namespace {
thread_local Tls::ConnectGuard *t_guard = nullptr;

// The client library the driver loaded: its own functions, not this
// program's stand-in.
void *clientLibrary()
{
    // Looked up once and kept, so the first use has to come after the driver has loaded its
    // library. RTLD_NOLOAD only finds a copy already in memory and never brings in a second one.
    // RTLD_NEXT searches behind this program, so neither way finds the mysql_real_connect defined
    // below, which would then call itself without end.
    static void *library = [] {
        void *l = ::dlopen("libmariadb.so.3", RTLD_NOW | RTLD_NOLOAD);
        return l ? l : RTLD_NEXT;
    }();
    return library;
}

template <typename F>
F libraryFunction(const char *name)
{
    // Null when the library lacks the name; callers test for it before calling.
    return reinterpret_cast<F>(::dlsym(clientLibrary(), name));
}

// The system's CA store as OpenSSL finds it (SSL_CERT_FILE, else its
// default bundle; the folder when there is no bundle).
QStringList systemStore()
{
    const QString file =
        qEnvironmentVariable(X509_get_default_cert_file_env(), QString::fromLatin1(X509_get_default_cert_file()));
    // A variable set to something that is not a file also leads to the folder, which is passed on
    // unchecked.
    if (QFileInfo(file).isFile())
        return {QStringLiteral("SSL_CA=") + file};
    const QString dir = qEnvironmentVariable(X509_get_default_cert_dir_env(), QString::fromLatin1(X509_get_default_cert_dir()));
    return {QStringLiteral("SSL_CAPATH=") + dir};
}
}

// The driver's call to the client library's connect lands here (see tls.h).
extern "C" __attribute__((visibility("default"))) MYSQL *mysql_real_connect(MYSQL *mysql, const char *host, const char *user,
                                                                            const char *password, const char *db,
                                                                            unsigned int port, const char *unixSocket,
                                                                            unsigned long flags)
{
    using Connect =
        MYSQL *(*)(MYSQL *, const char *, const char *, const char *, const char *, unsigned int, const char *, unsigned long);
    using Option = int (*)(MYSQL *, enum mysql_option, const void *);
    static const Connect connect = libraryFunction<Connect>("mysql_real_connect");
    static const Option option = libraryFunction<Option>("mysql_options");
    if (!connect || !option)
        return nullptr;
    // Every connection: a server's packet over the program's limit is
    // refused, not held in memory (errors.h).
    const unsigned long packet = kMaxServerPacketBytes;
    // Options count only when set before the connect. If one is refused, returning null fails the
    // connection instead of opening it without the limit.
    if (option(mysql, MYSQL_OPT_MAX_ALLOWED_PACKET, &packet) != 0)
        return nullptr;
    if (Tls::ConnectGuard *guard = t_guard) {
        const my_bool on = 1;
        if (option(mysql, MYSQL_OPT_SSL_ENFORCE, &on) != 0
            || (guard->verifyName && option(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on) != 0))
            return nullptr;
        // Set once the options are accepted but before connecting, so it tells that the checks
        // were requested, not that the connection succeeded.
        guard->applied = true;
    }
    return connect(mysql, host, user, password, db, port, unixSocket, flags);
}

namespace Tls {

bool isLocal(const QString &host)
{
    if (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // inet_pton takes no brackets, so "[::1]" is tried as "::1".
    QString literal = host;
    if (literal.startsWith(QLatin1Char('[')) && literal.endsWith(QLatin1Char(']')))
        literal = literal.mid(1, literal.size() - 2);
    const QByteArray text = literal.toLatin1();
    in_addr v4{};
    if (::inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.constData(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    return false;
}

Plan planFor(const ConnectionSettings &settings, const QString &host)
{
    Plan plan;
    // A socket wins even over Tls::On. The default plan returned here has encrypt false, so a
    // guard made from it stays unpublished and verifyName has no effect.
    if (!settings.socket.isEmpty() || settings.tls == ConnectionSettings::Tls::Off
        || (settings.tls == ConnectionSettings::Tls::Auto && isLocal(host)))
        return plan;
    plan.encrypt = true;
    plan.verifyName = settings.tlsVerifyName;
    // A CA file in the settings replaces the system's store and does not add to it.
    if (settings.tlsCa.isEmpty()) {
        plan.connectOptions = systemStore();
        plan.caSource = QStringLiteral("certifikáty systému");
    } else {
        plan.connectOptions << QStringLiteral("SSL_CA=") + settings.tlsCa;
        plan.caSource = settings.tlsCa;
    }
    // The key goes along only with a certificate; tlsKey alone is ignored.
    if (!settings.tlsCert.isEmpty())
        plan.connectOptions << QStringLiteral("SSL_CERT=") + settings.tlsCert << QStringLiteral("SSL_KEY=") + settings.tlsKey;
    return plan;
}

bool inTheClear(const ConnectionSettings &settings, const QString &host)
{
    return settings.socket.isEmpty() && settings.tls == ConnectionSettings::Tls::Off && !isLocal(host);
}

ConnectGuard::ConnectGuard(const Plan &plan)
    : verifyName(plan.verifyName)
{
    // One guard at a time per thread: the destructor clears the pointer and does not restore an
    // earlier guard.
    t_guard = plan.encrypt ? this : nullptr;
}

ConnectGuard::~ConnectGuard()
{
    t_guard = nullptr;
}

bool isEncrypted(const QSqlDatabase &db)
{
    using Cipher = const char *(*)(MYSQL *);
    static const Cipher cipher = libraryFunction<Cipher>("mysql_get_ssl_cipher");
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The handle is cast by hand below, so its type name must first prove it is a MYSQL pointer;
    // both spellings of that type are accepted. Whatever cannot be established counts as not
    // encrypted.
    if (!cipher || !handle.isValid()
        || (qstrcmp(handle.typeName(), "MYSQL*") != 0 && qstrcmp(handle.typeName(), "st_mysql*") != 0))
        return false;
    // The variant stores the pointer itself, so constData() is a pointer to that pointer.
    MYSQL *mysql = *static_cast<MYSQL *const *>(handle.constData());
    return mysql && cipher(mysql) != nullptr;
}

QString refusal(const QString &server, const QString &host, const Plan &plan, int code, const QString &text)
{
    // CR_SSL_CONNECTION_ERROR; the reason is in the library's text (OpenSSL's words).
    if (!plan.encrypt || code != 2026)
        return {};
    // The first match wins, so the order matters: a text naming both an expiry and an issuer is
    // reported as expired. Unrecognised texts are quoted as they came.
    const QString t = text.toLower();
    QString reason;
    if (t.contains(QLatin1String("does not support")))
        reason = QStringLiteral("server nenabízí šifrované spojení");
    else if (t.contains(QLatin1String("expired")))
        reason = QStringLiteral("platnost jeho certifikátu vypršela");
    else if (t.contains(QLatin1String("not yet valid")))
        reason = QStringLiteral("jeho certifikát ještě neplatí");
    else if (t.contains(QLatin1String("validation of ssl server certificate")) || t.contains(QLatin1String("hostname"))
             || t.contains(QLatin1String("host name")) || t.contains(QLatin1String("mismatch")))
        reason = QStringLiteral("jeho certifikát je vydán na jiné jméno než %1").arg(host);
    else if (t.contains(QLatin1String("self-signed")) || t.contains(QLatin1String("self signed"))
             || t.contains(QLatin1String("issuer")) || t.contains(QLatin1String("unknown ca"))
             || t.contains(QLatin1String("unable to verify")))
        reason = QStringLiteral("jeho certifikát nevydala certifikační autorita, které program důvěřuje (%1)").arg(plan.caSource);
    else
        reason = QStringLiteral("šifrované spojení se nepodařilo navázat (%1)").arg(text.trimmed());
    return QStringLiteral("Server %1 se nepodařilo ověřit, spojení bylo odmítnuto: %2.").arg(server, reason);
}

}   // namespace Tls
