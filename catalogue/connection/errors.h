#pragma once
// The two kinds of failure every user action tells apart: a failure of the
// database (connection or statement) and anything else.

#include <QString>
#include <stdexcept>

class DatabaseError : public std::runtime_error {
public:
    // What went wrong, as far as the user's next step is concerned.
    enum class Kind {
        ConnectionLost,   // the server cannot be reached or went away
        Conflict,         // another writer got in the way: deadlock, lock wait, duplicate key,
                          // a cluster's certification failure, a row changed meanwhile
        Other,            // any other refusal of the server
    };

    explicit DatabaseError(const QString &serverMessage, Kind kind = Kind::Other, int serverCode = 0)
        : std::runtime_error(serverMessage.toStdString())
        , m_message(serverMessage)
        , m_kind(kind)
        , m_code(serverCode)
    {}
    QString serverMessage() const { return m_message; }
    Kind kind() const { return m_kind; }
    int serverCode() const { return m_code; }
    bool isConflict() const { return m_kind == Kind::Conflict; }

    // The kind of the server's or client library's error number.
    static Kind kindOf(int code);

    // The message a user action shows for this failure: `connectionMessage`
    // (the action's own words for an unreachable database); for a conflict,
    // that the catalogue changed meanwhile; for an answer of the server the
    // program does not take (a row over its limit, a packet it cannot read),
    // what came.
    QString userMessage(const QString &connectionMessage) const
    {
        if (m_kind == Kind::Conflict)
            return conflictMessage();
        const QString unreadable = unreadableAnswerMessage(m_code);
        return unreadable.isEmpty() ? connectionMessage : unreadable;
    }
    static QString unreadableAnswerMessage(int code);
    // Whether a connection failed in its very first exchange: something
    // answered at the address, but not as a MariaDB or MySQL server greets
    // (another program on that port, or a server that closed at once).
    bool isHandshakeFailure() const
    {
        // CR_VERSION_ERROR, CR_SERVER_HANDSHAKE_ERR, CR_MALFORMED_PACKET; a
        // lost connection while the library read the greeting
        return m_code == 2007 || m_code == 2012 || m_code == 2027
               || (m_code == 2013 && m_message.contains(QLatin1String("initial communication packet")));
    }
    static QString conflictMessage()
    {
        return QStringLiteral("Katalog mezitím změnil někdo jiný, akce se neprovedla. Zkuste ji prosím znovu.");
    }

private:
    QString m_message;
    Kind m_kind;
    int m_code;
};

inline DatabaseError::Kind DatabaseError::kindOf(int code)
{
    switch (code) {
    // CR_SERVER_GONE_ERROR, CR_SERVER_LOST, CR_CONNECTION_ERROR, CR_CONN_HOST_ERROR,
    // CR_SERVER_LOST_EXTENDED, ER_CONNECTION_KILLED; ER_UNKNOWN_COM_ERROR, which
    // a Galera node that has left its cluster's primary component answers
    // ("WSREP has not yet prepared node for application use"); and an answer
    // the client library could not take, after which the connection cannot
    // go on: CR_NET_PACKET_TOO_LARGE, CR_MALFORMED_PACKET
    case 2006:
    case 2013:
    case 2002:
    case 2003:
    case 2055:
    case 4031:
    case 1927:
    case 1047:
    case 2020:
    case 2027: return Kind::ConnectionLost;
    // ER_LOCK_DEADLOCK (also a cluster's certification failure),
    // ER_LOCK_WAIT_TIMEOUT, ER_DUP_ENTRY
    case 1213:
    case 1205:
    case 1062: return Kind::Conflict;
    default: return Kind::Other;
    }
}

// The largest packet the program takes from a server (the client library's
// max_allowed_packet). A row of the catalogue is a few kilobytes, and a
// statement the program sends at most a little over a megabyte; a server
// that sends more is refused before the program holds it in memory.
constexpr unsigned long kMaxServerPacketBytes = 8ul * 1024 * 1024;

inline QString DatabaseError::unreadableAnswerMessage(int code)
{
    switch (code) {
    case 2020:   // CR_NET_PACKET_TOO_LARGE
        return QStringLiteral("Server poslal řádek větší, než program přijme (nejvýše %1 MB); takový řádek katalog sám "
                              "nikdy nezapíše. Spojení bylo ukončeno.")
            .arg(kMaxServerPacketBytes / (1024 * 1024));
    case 2027:   // CR_MALFORMED_PACKET
        return QStringLiteral("Server poslal odpověď, které program nerozumí. Spojení bylo ukončeno.");
    default: return {};
    }
}

class AppError : public std::runtime_error {
public:
    explicit AppError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}
    QString message() const { return m_message; }

private:
    QString m_message;
};
