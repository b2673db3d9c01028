#pragma once

#include <QString>
#include <stdexcept>

// The one exception type of the data layer. Its message is meant for the user's eyes, in Chinese; the
// detail holds what the engine or the system said (and the statement), for whoever helps the user.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, const QString& detail = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_detail(detail) {}
    const QString& message() const { return m_message; }
    const QString& detail() const { return m_detail; }

private:
    QString m_message;
    QString m_detail;
};
