#pragma once

#include <QDialog>

class QLabel;

// The About window: the program's icon, its name and version.
class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);

    // The program's icon, drawn here so that it needs no file: a ledger page with a coin.
    static QPixmap programIcon(int size = 64);

    QLabel* Image1;
    QLabel* Memo1;
};

extern TForm3* Form3;
