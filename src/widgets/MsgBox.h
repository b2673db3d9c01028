#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// Every message box of the program goes through here: Chinese buttons, the icon and caption each
// message asks for, and a test hook. In test mode answers are queued in advance and every box shown
// is recorded; a box with no queued answer, or with a queued answer it has no button for, is reported
// as a failure of the running test and answered with its safest button, so that nothing blocks.
namespace MsgBox {

enum class Icon { None, Information, Warning, Question, Critical };
enum class Answer { Ok, Yes, No, Cancel, BackToEdit, Discard };

struct Shown {
    Icon icon;
    QString caption;
    QString text;
    QStringList buttons; // captions, in the order they stand
};

// The caption of refused inputs and most messages.
QString appCaption();

void plain(QWidget* parent, const QString& text, const QString& caption = appCaption());
void information(QWidget* parent, const QString& text, const QString& caption = appCaption());
void warning(QWidget* parent, const QString& text, const QString& caption = appCaption());
void critical(QWidget* parent, const QString& text, const QString& caption = appCaption());
// Yes/No question with the question icon; true on Yes.
bool question(QWidget* parent, const QString& text, const QString& caption = appCaption());
// A change could not be saved on leaving it: warning icon, the error's text and the choice between
// "返回修改" (true: back to the edit, the action that wanted to leave does not happen) and "放弃修改".
bool backToEdit(QWidget* parent, const QString& text, const QString& caption = appCaption());

// The test hook. reportFailure receives what went wrong (an unexpected box or file dialog, an answer that
// does not fit); without one, such a failure ends the process.
void setTestMode(bool on, std::function<void(const QString&)> reportFailure = {});
bool testMode();
void queueAnswer(Answer answer);
int pendingAnswers();
const QList<Shown>& shown();
void clearShown();
// Clears queued answers and the record.
void resetTest();

} // namespace MsgBox

// Save/open file dialogs, with the same kind of test hook (queued file names; "" stands for Cancel). A file
// dialog with no queued name is a failure of the test, answered with Cancel.
namespace FileDialog {

// confirmOverwrite false: the caller asks its own question about an existing file.
QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        bool confirmOverwrite = true);
QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
void queueFileName(const QString& name);

} // namespace FileDialog
