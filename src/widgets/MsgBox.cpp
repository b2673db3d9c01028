/*
 * Builds every message box and file dialog the program shows, with a test mode that answers them
 * without a screen. ask() is the one path for boxes: it picks the buttons, then either runs a
 * QMessageBox or, in test mode, records the box and returns the next queued answer. All test state
 * sits in one function-local TestState shared by the boxes, the failure report and the file
 * dialogs, which take queued file names from it. File dialogs run Qt's own dialog with a name-only
 * icon provider. They start in a remembered folder and remember the folder of each chosen file,
 * never the program's folder.
 */
#include "MsgBox.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QQueue>
#include <QStandardPaths>
#include <QStyle>
#include <cstdio>
#include <cstdlib>

namespace MsgBox {
// Declared ahead of the anonymous namespace because testAnswer below calls reportTestFailure
// before its definition, and the FileDialog code reaches the queued names through this function.
QQueue<QString>& queuedFileNames();
void reportTestFailure(const QString& what);
namespace {

// Answers and file names are taken in the order they were queued; shown keeps every recorded box
// until clearShown or resetTest empties it.
struct TestState {
    bool on = false;
    std::function<void(const QString&)> reportFailure;
    QQueue<Answer> answers;
    QList<Shown> shown;
    QQueue<QString> fileNames;
};

TestState& test() {
    // Built on first use, so the state exists before any box, however early in the program one is
    // shown.
    static TestState s;
    return s;
}

// Used only to name a queued answer in a failure message.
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
    // yesNo takes precedence when both flags are set; with neither, the box gets the single 确定
    // button.
    if (yesNo)
        return {{Answer::No, QStringLiteral("否")}, {Answer::Yes, QStringLiteral("是")}};
    if (backOrDiscard)
        return {{Answer::BackToEdit, QStringLiteral("返回修改")}, {Answer::Discard, QStringLiteral("放弃修改")}};
    return {{Answer::Ok, QStringLiteral("确定")}};
}

// When the queue is empty, or the queued answer fits none of the buttons, the failure is reported
// and the first, safest button is returned, so a test that forgot an answer runs on. For example,
// an unexpected question returns No.
Answer testAnswer(Icon icon, const QString& caption, const QString& text, const QList<Button>& buttons,
                  const QString& detail) {
    QStringList captions;
    for (const Button& b : buttons)
        captions << b.caption;
    // Shown in the order they stand on screen: "是" before "否".
    if (captions.size() == 2 && buttons.first().answer == Answer::No)
        captions = {captions[1], captions[0]};
    // The box is recorded before its answer is checked, so even a box that fails the test appears
    // in shown().
    test().shown.append({icon, caption, text, captions, detail});
    const QString box = caption + QStringLiteral(": ") + text;
    if (test().answers.isEmpty()) {
        reportTestFailure(QStringLiteral("message box with no queued answer: ") + box);
        return buttons.first().answer;
    }
    // The answer is dequeued before it is checked, so one that fits no button is still used up and
    // the next box gets the answer queued after it.
    const Answer a = test().answers.dequeue();
    for (const Button& b : buttons)
        if (b.answer == a)
            return a;
    reportTestFailure(QStringLiteral("queued answer %1 does not fit the box [%2]: %3")
                          .arg(answerName(a), captions.join(QLatin1Char('/')), box));
    return buttons.first().answer;
}

Answer ask(QWidget* parent, Icon icon, const QString& caption, const QString& text, bool yesNo,
           bool backOrDiscard = false, const QString& detail = {}) {
    const QList<Button> buttons = buttonsOf(yesNo, backOrDiscard);
    // In test mode no QMessageBox is built at all, so tests need no visible window and never wait
    // for a click.
    if (test().on)
        return testAnswer(icon, caption, text, buttons, detail);
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    if (!detail.isEmpty())
        box.setDetailedText(detail); // folded away behind its own button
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
        // For example, a question's list [否, 是] gives first = 是 (Yes), second = 否 (No), with Esc
        // on 否. The back-or-discard list [返回修改, 放弃修改] stays in order, and Esc also falls on 返回修改.
        const Button& first = question ? buttons[1] : buttons[0];
        const Button& second = question ? buttons[0] : buttons[1];
        QPushButton* a = box.addButton(first.caption, QMessageBox::YesRole);
        QPushButton* b = box.addButton(second.caption, QMessageBox::NoRole);
        box.setDefaultButton(a);
        box.setEscapeButton(question ? b : a);
        box.exec();
        // Any clicked button other than a counts as the second answer, so the result is always one
        // of the two.
        return box.clickedButton() == a ? first.answer : second.answer;
    }
    QPushButton* ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    // A one-button box has a single answer however it was closed.
    return Answer::Ok;
}

} // namespace

// Without a reporter, a failure prints to stderr and aborts the process, so an unattended run
// stops at once instead of continuing past an unexpected box.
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

void warning(QWidget* parent, const QString& text, const QString& caption, const QString& detail) {
    ask(parent, Icon::Warning, caption, text, false, false, detail);
}

void critical(QWidget* parent, const QString& text, const QString& caption, const QString& detail) {
    ask(parent, Icon::Critical, caption, text, false, false, detail);
}

bool question(QWidget* parent, const QString& text, const QString& caption) {
    // Any answer but Yes, including the escape button, reads as false.
    return ask(parent, Icon::Question, caption, text, true) == Answer::Yes;
}

bool backToEdit(QWidget* parent, const QString& text, const QString& caption) {
    // False means the user chose 放弃修改.
    return ask(parent, Icon::Warning, caption, text, false, true) == Answer::BackToEdit;
}

// The reporter is replaced on each call, so calling without one brings back the abort on failure.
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

// Test mode and the reporter stay as they were; only the queues and the record are emptied.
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

// Off unless a test turns it on; while off, every dialog in test mode takes a queued name instead
// of opening.
bool& realDialogsInTest() {
    static bool on = false;
    return on;
}

QString& rememberedFolder() {
    static QString folder;
    return folder;
}

QString cleanFolder(const QString& folder) {
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// Compares both the cleaned absolute path and the canonical path, so a path through a symbolic
// link or with ".." still counts as the program's folder.
bool isProgramFolder(const QString& folder) {
    const QString program = cleanFolder(QCoreApplication::applicationDirPath());
    return cleanFolder(folder) == program || QFileInfo(folder).canonicalFilePath() ==
                                                 QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
}

// Names a file's icon and type from its name alone. Qt's own provider reads a file's first bytes to guess its
// type; opening and closing kv.dat (or its -wal/-shm) that way drops every POSIX lock this process holds on it,
// the engine's included, and another copy of the program could then corrupt the file.
class NameOnlyIconProvider : public QAbstractFileIconProvider {
public:
    // The icons are taken from the application style once, when the provider is built; icon() only
    // hands out copies of them.
    NameOnlyIconProvider()
        : m_folder(QApplication::style()->standardIcon(QStyle::SP_DirIcon)),
          m_file(QApplication::style()->standardIcon(QStyle::SP_FileIcon)),
          m_drive(QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon)),
          m_computer(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon)) {}

    // Called on the dialog's file-gathering thread too: only copies of icons made on the window's thread.
    QIcon icon(IconType type) const override {
        switch (type) {
        case Computer:
            return m_computer;
        case Drive:
            return m_drive;
        case File:
            return m_file;
        default:
            // Every other type, such as Desktop, Trashcan or Network, gets the folder icon.
            return m_folder;
        }
    }
    QIcon icon(const QFileInfo& info) const override {
        if (info.isRoot())
            return m_drive;
        return info.isDir() ? m_folder : m_file;
    }
    QString type(const QFileInfo& info) const override {
        if (info.isRoot())
            return QStringLiteral("驱动器");
        if (info.isDir())
            return QStringLiteral("文件夹");
        const QString suffix = info.suffix();
        // For example, report.csv gives "CSV 文件", and a name without a suffix gives "文件".
        return suffix.isEmpty() ? QStringLiteral("文件") : suffix.toUpper() + QStringLiteral(" 文件");
    }

private:
    QIcon m_folder, m_file, m_drive, m_computer;
};

// An empty queue is a test failure answered with an empty name, which callers read as Cancel.
QString take(const QString& caption) {
    auto& q = MsgBox::queuedFileNames();
    if (q.isEmpty()) {
        MsgBox::reportTestFailure(QStringLiteral("file dialog with no queued file name: ") + caption);
        return {};
    }
    return q.dequeue();
}

void setChineseLabels(QFileDialog& dlg, const QString& accept) {
    dlg.setLabelText(QFileDialog::Accept, accept);
    dlg.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    dlg.setLabelText(QFileDialog::FileName, QStringLiteral("文件名"));
    dlg.setLabelText(QFileDialog::FileType, QStringLiteral("文件类型"));
    dlg.setLabelText(QFileDialog::LookIn, QStringLiteral("位置"));
}

QString run(QFileDialog& dlg) {
    // The platform's own dialog would guess types by content as well; ours never opens a file.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    // One for the program's life: the dialog's model and its gatherer thread keep using it until they end.
    static NameOnlyIconProvider* const icons = new NameOnlyIconProvider;
    dlg.setIconProvider(icons);
    dlg.setObjectName(QStringLiteral("FileDialog"));
    QString chosen;
    // A rejected name sends the loop back to exec, so the dialog reopens with its state kept.
    // Cancel, or an accept with no selected file, ends the loop with an empty result.
    while (chosen.isEmpty() && dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) {
        // The dialog reads "a"b as two quoted names and keeps one piece: the file would land under another name.
        const auto* typed = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (typed && typed->text().contains(QLatin1Char('"'))) {
            MsgBox::warning(&dlg, QStringLiteral("文件名中不能有英文双引号（\"），请换一个文件名。"));
            continue;
        }
        chosen = dlg.selectedFiles().first();
    }
    // Only a chosen file moves the remembered folder; Cancel leaves it unchanged.
    if (!chosen.isEmpty())
        remember(QFileInfo(chosen).absolutePath());
    return chosen;
}

} // namespace

QString defaultFolder() {
    QString& folder = rememberedFolder();
    // Falls back from the remembered folder to the documents folder, then to home. A remembered
    // folder that no longer exists is replaced, and the fallback is stored through the reference.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            folder = QDir::homePath();
    }
    return folder;
}

void remember(const QString& folder) {
    // An empty folder or the program's own folder is ignored, so defaultFolder never hands out the
    // program's folder through this path.
    if (!folder.isEmpty() && !isProgramFolder(folder))
        rememberedFolder() = cleanFolder(folder);
}

// For example, "bill.csv" becomes bill.csv inside defaultFolder(), an existing folder elsewhere
// stays as given, and a full path outside the program's folder stays even when its folder does not
// exist.
QString startPath(const QString& suggested) {
    if (suggested.isEmpty())
        return defaultFolder();
    const QFileInfo fi(suggested);
    if (fi.isDir())
        return isProgramFolder(suggested) ? defaultFolder() : suggested;
    // A bare name, or a name in the program's folder, goes into the folder last used for files.
    if (fi.isRelative() || isProgramFolder(fi.absolutePath()))
        return QDir(defaultFolder()).filePath(fi.fileName());
    return suggested;
}

QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        bool confirmOverwrite, QString* selectedFilter) {
    // In test mode the queued name is returned at once and selectedFilter is left untouched.
    if (MsgBox::testMode() && !realDialogsInTest())
        return take(caption);
    QFileDialog dlg(parent, caption, startPath(dir), filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // With confirmOverwrite false the dialog asks nothing about existing files, leaving that
    // question to the caller.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
    if (selectedFilter && !selectedFilter->isEmpty())
        dlg.selectNameFilter(*selectedFilter);
    setChineseLabels(dlg, QStringLiteral("保存"));
    const QString chosen = run(dlg);
    // The chosen filter is written back only when a file was chosen, so Cancel keeps the caller's
    // value.
    if (selectedFilter && !chosen.isEmpty())
        *selectedFilter = dlg.selectedNameFilter();
    return chosen;
}

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
    if (MsgBox::testMode() && !realDialogsInTest())
        return take(caption);
    QFileDialog dlg(parent, caption, startPath(dir), filter);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFile makes the dialog accept only a file that exists.
    dlg.setFileMode(QFileDialog::ExistingFile);
    setChineseLabels(dlg, QStringLiteral("打开"));
    return run(dlg);
}

void queueFileName(const QString& name) {
    // Shares the queue with MsgBox so resetTest also clears queued file names; an empty name
    // answers its dialog as Cancel.
    MsgBox::queuedFileNames().enqueue(name);
}

void setRealDialogsInTest(bool on) {
    realDialogsInTest() = on;
}

} // namespace FileDialog
