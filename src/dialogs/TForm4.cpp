/*
 * Builds the non-modal help window around a text browser and loads the help page once, in
 * FormCreate, which the constructor calls. When the file is missing, the browser gets a message
 * naming the expected path, and no source is set.
 */
#include "TForm4.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

TForm4* Form4 = nullptr;

TForm4::TForm4(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("帮助"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setModal(false);
    resize(870, 500);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    WebBrowser1 = new QTextBrowser(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->setAccessibleName(QStringLiteral("帮助内容"));
    WebBrowser1->setOpenLinks(true);
    // Pages beside the help file open here; addresses on the web open in the desktop's browser.
    WebBrowser1->setOpenExternalLinks(true);
    layout->addWidget(WebBrowser1);
    FormCreate();
}

QString TForm4::helpPagePath() {
    // Resolved against the executable's folder rather than the working directory, so a program
    // started from elsewhere still finds its help.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help/2.htm"));
}

void TForm4::FormCreate() {
    const QString path = helpPagePath();
    if (!QFileInfo::exists(path)) {
        WebBrowser1->setHtml(QStringLiteral("<h2>找不到帮助文件</h2><p>帮助文件应在：%1</p>"
                                            "<p>请把程序自带的 help 文件夹放回程序所在的文件夹。</p>")
                                 .arg(QDir::toNativeSeparators(path).toHtmlEscaped()));
        return;
    }
    // Setting the source from a local file lets relative links in the page resolve against the
    // help folder.
    WebBrowser1->setSource(QUrl::fromLocalFile(path));
}
