#include "TForm5.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

TForm5* Form5 = nullptr;

TForm5::TForm5(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("用户登录"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("正在进入Zorvane……"), this));
}

void TForm5::start() {
    // The user name and password check is not built yet: every start enters without asking.
    QTimer::singleShot(0, this, [this] { handOver(QStringLiteral("用户[]")); });
}

void TForm5::handOver(const QString& userMarker) {
    emit userLoggedIn(userMarker);
    hide();
}
