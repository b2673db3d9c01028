#pragma once

#include <QString>
#include <stdexcept>

// The one exception type of the data layer. Its message is meant for the user's eyes, in Chinese; the
// detail holds what the engine or the system said (and the statement), for whoever helps the user.
// Its kind says who can mend it: a refusal is a rule the user broke or a choice to make again (a text too
// long, a name taken, a record another copy changed meanwhile), shown as a warning; a failure is the disk,
// the engine or the file, shown as an error.
class DbError : public std::runtime_error {
public:
    enum class Kind { Failure, Refusal };

    explicit DbError(const QString& message, const QString& detail = {}, Kind kind = Kind::Failure)
        : std::runtime_error(message.toStdString()), m_message(message), m_detail(detail), m_kind(kind) {}
    static DbError refusal(const QString& message, const QString& detail = {}) {
        return DbError(message, detail, Kind::Refusal);
    }

    const QString& message() const { return m_message; }
    const QString& detail() const { return m_detail; }
    Kind kind() const { return m_kind; }
    bool isRefusal() const { return m_kind == Kind::Refusal; }

private:
    QString m_message;
    QString m_detail;
    Kind m_kind;
};
