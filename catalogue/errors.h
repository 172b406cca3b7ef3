#pragma once
// The two kinds of failure every user action tells apart: a failure of the
// database (connection or statement) and anything else.

#include <QString>
#include <stdexcept>

class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString &serverMessage)
        : std::runtime_error(serverMessage.toStdString()), m_message(serverMessage) {}
    QString serverMessage() const { return m_message; }
private:
    QString m_message;
};

class AppError : public std::runtime_error {
public:
    explicit AppError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }
private:
    QString m_message;
};
