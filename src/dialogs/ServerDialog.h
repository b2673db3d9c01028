#pragma once

#include "StoreSettings.h"

#include <QDialog>

class QLineEdit;
class QSpinBox;

// Which database server the accounts move to: host, port, database, user and (optionally) the password.
// The password is only handed to the connection; nothing here writes it anywhere.
class ServerDialog : public QDialog {
    Q_OBJECT
public:
    // start fills the fields (zorvane.ini's values when there are some).
    explicit ServerDialog(const StoreSettings& start, QWidget* parent = nullptr);

    QLineEdit* ServerHost;
    QSpinBox* ServerPort;
    QLineEdit* ServerDatabase;
    QLineEdit* ServerUser;
    QLineEdit* ServerPasswordField;

    StoreSettings settings() const;
    QString password() const;

    void accept() override; // refuses an empty host or database, saying which

private:
    StoreSettings m_start; // what the fields do not show (sslmode) comes from here
};
