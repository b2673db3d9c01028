// Qt's own texts (edit menus, standard buttons, calendar names) read in Chinese like the rest of the program.
#include "ChineseTexts.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QtTest>

namespace {

// A text with a Latin word in it; shortcuts after a tab ("Ctrl+Z") and mnemonics ("(&U)") do not count.
bool hasEnglish(QString text) {
    text = text.section(QLatin1Char('\t'), 0, 0);
    text.remove(QRegularExpression(QStringLiteral(R"(\(&.\))")));
    return text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}")));
}

QStringList englishActions(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && hasEnglish(a->text()))
            out << a->text();
    delete menu;
    return out;
}

} // namespace

class TestChineseTexts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { installChineseTexts(*QCoreApplication::instance()); }

    void editMenus() {
        QLineEdit line(QStringLiteral("张三"));
        QMenu* menu = line.createStandardContextMenu();
        QVERIFY(menu->actions().size() >= 6);
        QCOMPARE(englishActions(menu), QStringList());
        QPlainTextEdit text(QStringLiteral("备注"));
        QCOMPARE(englishActions(text.createStandardContextMenu()), QStringList());
    }

    void standardButtons() {
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                             QDialogButtonBox::No);
        QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
        QCOMPARE(box.button(QDialogButtonBox::Yes)->text(), QStringLiteral("是(&Y)"));
        QCOMPARE(box.button(QDialogButtonBox::No)->text(), QStringLiteral("否(&N)"));
    }

    // The save dialogs of the export and the PDF: column titles, tool buttons and the replace question.
    void fileDialogs() {
        QFileSystemModel model;
        for (int c = 0; c < model.columnCount(); ++c)
            QVERIFY2(!hasEnglish(model.headerData(c, Qt::Horizontal).toString()),
                     qPrintable(model.headerData(c, Qt::Horizontal).toString()));
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        const QList<QToolButton*> buttons = dialog.findChildren<QToolButton*>();
        QVERIFY(buttons.size() >= 4);
        for (QToolButton* b : buttons)
            QVERIFY2(!hasEnglish(b->toolTip()), qPrintable(b->toolTip()));
        const QString replace = QFileDialog::tr("%1 already exists.\nDo you want to replace it?");
        QVERIFY2(!hasEnglish(replace), qPrintable(replace));
    }

    // Calendars of date fields name months and days in Chinese; numbers keep "." and "," as typed elsewhere.
    void calendarNames() {
        QCOMPARE(QLocale().monthName(12), QStringLiteral("十二月"));
        QVERIFY(!hasEnglish(QLocale().dayName(7, QLocale::ShortFormat)));
        QCOMPARE(QLocale().decimalPoint(), QStringLiteral("."));
    }
};

QTEST_MAIN(TestChineseTexts)
#include "tst_chinesetexts.moc"
