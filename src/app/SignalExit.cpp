/*
 * Turns SIGTERM, SIGINT and SIGHUP into an exit run from the Qt event loop. The constructor opens
 * a non-blocking pipe, watches its read end with a QSocketNotifier, and installs handle for the
 * three signals. handle writes only the signal number into the pipe. The notifier's slot drains
 * the pipe, sets received and runs the given exit function, or QCoreApplication::exit(0) when none
 * was given. The pipe ends are file-static, so one instance at a time; the destructor puts back
 * the default handling first, then closes the pipe.
 */
#include "SignalExit.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int pipeFds[2] = {-1, -1};
constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};

} // namespace

SignalExit::SignalExit(std::function<void(int)> exit, QObject* parent) : QObject(parent), m_exit(std::move(exit)) {
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char sig = 0;
        while (::read(pipeFds[0], &sig, 1) == 1) {
            m_received = true;
            if (m_exit)
                m_exit(sig);
            else
                QCoreApplication::exit(0); // not quit(): no window may ask "真的要退出" and stay
        }
    });
    struct sigaction sa = {};
    sa.sa_handler = &SignalExit::handle;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : Signals)
        sigaction(s, &sa, nullptr);
}

SignalExit::~SignalExit() {
    for (int s : Signals)
        std::signal(s, SIG_DFL);
    delete m_notifier;
    for (int& fd : pipeFds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void SignalExit::handle(int signal) {
    // Only async-signal-safe calls here.
    const int saved = errno;
    const unsigned char sig = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &sig, 1);
    errno = saved;
}
