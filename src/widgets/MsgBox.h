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
    QString detail;      // the folded-away detail area: what the engine or the system said
};

// The caption of refused inputs and most messages.
QString appCaption();

void plain(QWidget* parent, const QString& text, const QString& caption = appCaption());
void information(QWidget* parent, const QString& text, const QString& caption = appCaption());
void warning(QWidget* parent, const QString& text, const QString& caption = appCaption(), const QString& detail = {});
void critical(QWidget* parent, const QString& text, const QString& caption = appCaption(), const QString& detail = {});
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

// confirmOverwrite false: the caller asks its own question about an existing file. filter may hold several
// filters separated by ";;"; selectedFilter, when given, starts the dialog on it and receives the one chosen
// (left as it was in tests, whose queued names carry what they mean).
QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        bool confirmOverwrite = true, QString* selectedFilter = nullptr);
QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
void queueFileName(const QString& name);
// Tests that look at the real dialog (with a timer that closes it) turn this on.
void setRealDialogsInTest(bool on);

// The folder a dialog starts in: the last folder a file was chosen in while the program runs, at first the
// user's documents folder. Never the program's own folder, where kv.dat lives.
QString defaultFolder();
void remember(const QString& folder);
// Where a dialog offered this suggestion starts: a bare name or a path in the program's folder goes into
// defaultFolder(), anything else stays.
QString startPath(const QString& suggested);

} // namespace FileDialog
