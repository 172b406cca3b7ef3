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
        : std::runtime_error(serverMessage.toStdString()), m_message(serverMessage), m_kind(kind), m_code(serverCode) {}
    QString serverMessage() const { return m_message; }
    Kind kind() const { return m_kind; }
    int serverCode() const { return m_code; }
    bool isConflict() const { return m_kind == Kind::Conflict; }

    // The kind of the server's or client library's error number.
    static Kind kindOf(int code);

    // The message a user action shows for this failure: `connectionMessage`
    // (the action's own words for an unreachable database), or, for a
    // conflict, that the catalogue changed meanwhile.
    QString userMessage(const QString &connectionMessage) const
    {
        return m_kind == Kind::Conflict ? conflictMessage() : connectionMessage;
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
    // ("WSREP has not yet prepared node for application use")
    case 2006: case 2013: case 2002: case 2003: case 2055: case 4031: case 1927: case 1047:
        return Kind::ConnectionLost;
    // ER_LOCK_DEADLOCK (also a cluster's certification failure),
    // ER_LOCK_WAIT_TIMEOUT, ER_DUP_ENTRY
    case 1213: case 1205: case 1062:
        return Kind::Conflict;
    default:
        return Kind::Other;
    }
}

class AppError : public std::runtime_error {
public:
    explicit AppError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }
private:
    QString m_message;
};
