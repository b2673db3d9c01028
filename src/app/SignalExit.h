#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP end the program as "退出" does. The handler itself only writes the signal
// into a pipe; the event loop reads it and runs the exit there, where closing the database is safe.
// One instance at a time; the default handling comes back when it is destroyed.
class SignalExit : public QObject {
public:
    // exit runs in the event loop; by default every event loop ends (aboutToQuit then closes the data).
    explicit SignalExit(std::function<void(int signal)> exit = {}, QObject* parent = nullptr);
    ~SignalExit() override;

    // A signal came. One that came before the main event loop ran (a start-up message box was showing, with
    // its own loop) ended only that loop; the program body then ends the run instead of starting it.
    bool received() const { return m_received; }

private:
    static void handle(int signal);

    QSocketNotifier* m_notifier = nullptr;
    std::function<void(int)> m_exit;
    bool m_received = false;
};
