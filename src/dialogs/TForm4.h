#pragma once

#include <QDialog>

class QTextBrowser;

// The help window: the help page beside the executable, loaded once when the window is created, so that
// every showing shows the page the user left, links followed included. Shown without blocking.
class TForm4 : public QDialog {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);

    // <directory of the executable>/help/2.htm
    static QString helpPagePath();

    QTextBrowser* WebBrowser1;

    void FormCreate();
};

extern TForm4* Form4;
