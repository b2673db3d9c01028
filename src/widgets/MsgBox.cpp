#include "MsgBox.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QQueue>
#include <cstdio>
#include <cstdlib>

namespace MsgBox {
QQueue<QString>& queuedFileNames();
void reportTestFailure(const QString& what);
namespace {

struct TestState {
    bool on = false;
    std::function<void(const QString&)> reportFailure;
    QQueue<Answer> answers;
    QList<Shown> shown;
    QQueue<QString> fileNames;
};

TestState& test() {
    static TestState s;
    return s;
}

QString answerName(Answer a) {
    switch (a) {
    case Answer::Ok:
        return QStringLiteral("Ok");
    case Answer::Yes:
        return QStringLiteral("Yes");
    case Answer::No:
        return QStringLiteral("No");
    case Answer::Cancel:
        return QStringLiteral("Cancel");
    case Answer::BackToEdit:
        return QStringLiteral("BackToEdit");
    case Answer::Discard:
        return QStringLiteral("Discard");
    }
    return {};
}

struct Button {
    Answer answer;
    QString caption;
};

// The buttons of a box, the safest first: it answers a box the test did not expect.
QList<Button> buttonsOf(bool yesNo, bool backOrDiscard) {
    if (yesNo)
        return {{Answer::No, QStringLiteral("否")}, {Answer::Yes, QStringLiteral("是")}};
    if (backOrDiscard)
        return {{Answer::BackToEdit, QStringLiteral("返回修改")}, {Answer::Discard, QStringLiteral("放弃修改")}};
    return {{Answer::Ok, QStringLiteral("确定")}};
}

Answer testAnswer(Icon icon, const QString& caption, const QString& text, const QList<Button>& buttons) {
    QStringList captions;
    for (const Button& b : buttons)
        captions << b.caption;
    // Shown in the order they stand on screen: "是" before "否".
    if (captions.size() == 2 && buttons.first().answer == Answer::No)
        captions = {captions[1], captions[0]};
    test().shown.append({icon, caption, text, captions});
    const QString box = caption + QStringLiteral(": ") + text;
    if (test().answers.isEmpty()) {
        reportTestFailure(QStringLiteral("message box with no queued answer: ") + box);
        return buttons.first().answer;
    }
    const Answer a = test().answers.dequeue();
    for (const Button& b : buttons)
        if (b.answer == a)
            return a;
    reportTestFailure(QStringLiteral("queued answer %1 does not fit the box [%2]: %3")
                          .arg(answerName(a), captions.join(QLatin1Char('/')), box));
    return buttons.first().answer;
}

Answer ask(QWidget* parent, Icon icon, const QString& caption, const QString& text, bool yesNo,
           bool backOrDiscard = false) {
    const QList<Button> buttons = buttonsOf(yesNo, backOrDiscard);
    if (test().on)
        return testAnswer(icon, caption, text, buttons);
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case Icon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case Icon::None:
        break;
    }
    if (buttons.size() == 2) {
        // The positive choice first and default ("是", "返回修改"); Esc takes the safe one for a question
        // and goes back to the edit when leaving one.
        const bool question = buttons.first().answer == Answer::No;
        const Button& first = question ? buttons[1] : buttons[0];
        const Button& second = question ? buttons[0] : buttons[1];
        QPushButton* a = box.addButton(first.caption, QMessageBox::YesRole);
        QPushButton* b = box.addButton(second.caption, QMessageBox::NoRole);
        box.setDefaultButton(a);
        box.setEscapeButton(question ? b : a);
        box.exec();
        return box.clickedButton() == a ? first.answer : second.answer;
    }
    QPushButton* ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return Answer::Ok;
}

} // namespace

void reportTestFailure(const QString& what) {
    if (test().reportFailure) {
        test().reportFailure(what);
        return;
    }
    std::fprintf(stderr, "FAIL! %s\n", qPrintable(what));
    std::fflush(stderr);
    std::abort();
}

QString appCaption() {
    return QStringLiteral("Zorvane");
}

void plain(QWidget* parent, const QString& text, const QString& caption) {
    ask(parent, Icon::None, caption, text, false);
}

void information(QWidget* parent, const QString& text, const QString& caption) {
    ask(parent, Icon::Information, caption, text, false);
}

void warning(QWidget* parent, const QString& text, const QString& caption) {
    ask(parent, Icon::Warning, caption, text, false);
}

void critical(QWidget* parent, const QString& text, const QString& caption) {
    ask(parent, Icon::Critical, caption, text, false);
}

bool question(QWidget* parent, const QString& text, const QString& caption) {
    return ask(parent, Icon::Question, caption, text, true) == Answer::Yes;
}

bool backToEdit(QWidget* parent, const QString& text, const QString& caption) {
    return ask(parent, Icon::Warning, caption, text, false, true) == Answer::BackToEdit;
}

void setTestMode(bool on, std::function<void(const QString&)> reportFailure) {
    test().on = on;
    test().reportFailure = std::move(reportFailure);
}

bool testMode() {
    return test().on;
}

void queueAnswer(Answer answer) {
    test().answers.enqueue(answer);
}

int pendingAnswers() {
    return int(test().answers.size());
}

const QList<Shown>& shown() {
    return test().shown;
}

void clearShown() {
    test().shown.clear();
}

void resetTest() {
    test().answers.clear();
    test().shown.clear();
    test().fileNames.clear();
}

QQueue<QString>& queuedFileNames() {
    return test().fileNames;
}

} // namespace MsgBox

namespace FileDialog {
namespace {

QString take(const QString& caption) {
    auto& q = MsgBox::queuedFileNames();
    if (q.isEmpty()) {
        MsgBox::reportTestFailure(QStringLiteral("file dialog with no queued file name: ") + caption);
        return {};
    }
    return q.dequeue();
}

} // namespace

QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        bool confirmOverwrite) {
    if (MsgBox::testMode())
        return take(caption);
    QFileDialog dlg(parent, caption, dir, filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
    dlg.setLabelText(QFileDialog::Accept, QStringLiteral("保存"));
    dlg.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    dlg.setLabelText(QFileDialog::FileName, QStringLiteral("文件名"));
    dlg.setLabelText(QFileDialog::FileType, QStringLiteral("文件类型"));
    dlg.setLabelText(QFileDialog::LookIn, QStringLiteral("位置"));
    return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first() : QString();
}

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
    if (MsgBox::testMode())
        return take(caption);
    QFileDialog dlg(parent, caption, dir, filter);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setLabelText(QFileDialog::Accept, QStringLiteral("打开"));
    dlg.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    dlg.setLabelText(QFileDialog::FileName, QStringLiteral("文件名"));
    dlg.setLabelText(QFileDialog::FileType, QStringLiteral("文件类型"));
    dlg.setLabelText(QFileDialog::LookIn, QStringLiteral("位置"));
    return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first() : QString();
}

void queueFileName(const QString& name) {
    MsgBox::queuedFileNames().enqueue(name);
}

} // namespace FileDialog
