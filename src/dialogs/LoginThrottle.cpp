#include "LoginThrottle.h"

#include <QElapsedTimer>
#include <algorithm>

qint64 LoginThrottle::now() const {
    if (clock)
        return clock();
    static QElapsedTimer monotonic; // wall-clock changes neither shorten nor stretch a wait
    if (!monotonic.isValid())
        monotonic.start();
    return monotonic.elapsed();
}

qint64 LoginThrottle::waitAfter(int failures) {
    if (failures < FreeTries)
        return 0;
    const int doublings = failures - FreeTries;
    // Stops doubling once past the cap: no overflow however many tries.
    return doublings >= 8 ? MaxWaitMs : std::min(MaxWaitMs, FirstWaitMs << doublings);
}

qint64 LoginThrottle::waitLeftMs(const QString& userName) const {
    const auto it = m_tries.constFind(key(userName));
    return it == m_tries.cend() ? 0 : std::max<qint64>(0, it->until - now());
}

void LoginThrottle::failed(const QString& userName) {
    Tries& t = m_tries[key(userName)];
    ++t.failures;
    t.until = now() + waitAfter(t.failures);
}
