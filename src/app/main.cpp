#include "ChineseTexts.h"
#include "Program.h"
#include "SignalExit.h"
#include "TForm5.h"

#include <QApplication>
#include <QFont>
#include <QSessionManager>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zorvane"));
    QFont font(QStringLiteral("WenQuanYi Zen Hei"), 10);
    QApplication::setFont(font);
    installChineseTexts(app);
    // SIGTERM, SIGINT and the end of the desktop session end the run as "退出" does: the database is
    // closed, its log taken into kv.dat and removed.
    SignalExit signalExit;
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { Program::closeDatabase(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, [](QSessionManager&) { Program::saveForSessionEnd(); });
    Program::createObjects();
    Form5->start();
    const int rc = QApplication::exec();
    Program::destroyObjects();
    return rc;
}
