#pragma once

#include <QHash>
#include <QString>
#include <functional>

// Wrong passwords per user name: the first three cost nothing, after each further one the next try waits
// 2 s, then 4, 8, 16, and at most 30 s. Guessing at the login window is slowed down; a user who mistyped
// once or twice never notices.
class LoginThrottle {
public:
    static constexpr int FreeTries = 3;
    static constexpr qint64 FirstWaitMs = 2000;
    static constexpr qint64 MaxWaitMs = 30000;

    // Milliseconds of a clock that never goes back; tests set their own, so that no test waits for real seconds.
    std::function<qint64()> clock;

    // How long a try with this name must still wait; 0 when it may go now.
    qint64 waitLeftMs(const QString& userName) const;
    // A try with this name failed now.
    void failed(const QString& userName);
    // The wait after this many wrong tries in a row.
    static qint64 waitAfter(int failures);

private:
    struct Tries {
        int failures = 0;
        qint64 until = 0; // clock time before which the next try waits
    };
    qint64 now() const;
    // Names compare without regard to case or surrounding blanks, as the login does.
    static QString key(const QString& userName) { return userName.trimmed().toCaseFolded(); }

    QHash<QString, Tries> m_tries;
};
