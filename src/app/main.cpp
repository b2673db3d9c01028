/*
 * Starts the GUI: names the application, sets a 10-point default font and the Chinese texts, then
 * runs Program::run.
 */
#include "ChineseTexts.h"
#include "Program.h"

#include <QApplication>
#include <QFont>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zorvane"));
    QFont font(QStringLiteral("WenQuanYi Zen Hei"), 10);
    QApplication::setFont(font);
    installChineseTexts(app);
    return Program::run();
}
