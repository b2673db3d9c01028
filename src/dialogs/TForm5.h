#pragma once

#include <QDialog>

// The login window. Created first, it hands over to the main window: at once while no login is asked
// for, otherwise after a user name and password were checked.
class TForm5 : public QDialog {
    Q_OBJECT
public:
    explicit TForm5(QWidget* parent = nullptr);

    // Runs once the event loop has started.
    void start();

signals:
    // The user is let in: the marker is the logged-in text of the main window's status bar ("用户[]",
    // "用户[管理员]", "用户[" + name + "]"). The program body hands it to the main window, which shows itself.
    void userLoggedIn(const QString& userMarker);

private:
    void handOver(const QString& userMarker);
};

extern TForm5* Form5;
