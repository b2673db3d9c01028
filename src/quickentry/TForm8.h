#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The dictionary rename dialog: gives one entry of a pick-list dictionary a new name. The opener sets the
// kind of entry (Label1), the old name (Edit1) and, for notes, which note table is meant (Edit3).
class TForm8 : public QDialog {
    Q_OBJECT
public:
    explicit TForm8(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent* event) override;
};

extern TForm8* Form8;
