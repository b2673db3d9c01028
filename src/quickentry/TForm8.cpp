/*
 * Gives one entry of a pick-list dictionary a new name. The opener fills Label1 with the kind of
 * entry, Edit1 with the old name and, for notes, Edit3 with a flag, then runs the dialog modally.
 * Each time the program shows it, Edit2 is cleared and takes the focus. On "修改" the dictionary is
 * picked from Label1 and Edit3 and the table is renamed. Only when that succeeds does the
 * quick-entry window update its lists and fields, before the dialog closes with accept.
 */
#include "TForm8.h"

#include "Dictionaries.h"
#include "Guard.h"
#include "MsgBox.h"
#include "TDM.h"
#include "TForm6.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TForm8* Form8 = nullptr;

TForm8::TForm8(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form8"));
    setWindowTitle(MsgBox::appCaption());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    Label1 = new QLabel(QStringLiteral("支出人"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // The old name can't be edited and takes the focus only by a click, so tabbing goes straight
    // to Edit2.
    Edit1->setReadOnly(true);
    Edit1->setFocusPolicy(Qt::ClickFocus);
    Edit1->setBackgroundRole(QPalette::Button);
    Edit1->setStyleSheet(QStringLiteral("QLineEdit { background: palette(button); }"));
    Edit1->setAccessibleName(QStringLiteral("原名称"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setAccessibleName(QStringLiteral("新名称"));
    Edit3 = new QLineEdit(this);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    // Edit3 is never shown: it only carries the note flag ("0" or "1" from the quick-entry window)
    // into renameTarget.
    Edit3->hide();
    auto* oldCaption = new QLabel(QStringLiteral("原名称："), this);
    auto* newCaption = new QLabel(QStringLiteral("新名称："), this);
    oldCaption->setBuddy(Edit1);
    newCaption->setBuddy(Edit2);
    auto* bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    BitBtn1 = new QPushButton(QStringLiteral("修改"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("退出"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    auto* fields = new QGridLayout;
    fields->addWidget(oldCaption, 0, 0);
    fields->addWidget(Edit1, 0, 1);
    fields->addWidget(newCaption, 1, 0);
    fields->addWidget(Edit2, 1, 1);
    layout->addLayout(fields);
    layout->addWidget(bevel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);
    // The width is fixed at 300, and the height is taken from the layout's hint so every row fits.
    setFixedSize(300, sizeHint().height());

    connectGuarded(BitBtn1, &QPushButton::clicked, this, &TForm8::BitBtn1Click);
    connectGuarded(BitBtn2, &QPushButton::clicked, this, &TForm8::BitBtn2Click);
}

void TForm8::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only a show the program asks for, such as exec, resets the new name. A show from the window
    // system, such as restoring a minimised window, keeps what was typed.
    if (!event->spontaneous())
        FormShow();
}

void TForm8::FormShow() {
    Edit2->clear();
    Edit2->setFocus();
}

void TForm8::BitBtn1Click() {
    using namespace Dictionaries;
    const Dict dict = renameTarget(Label1->text(), Edit3->text());
    const QString oldName = Edit1->text();
    const RenameResult result = rename(DM->ADOCon, dict, oldName, Edit2->text());
    switch (result.status) {
    // For an empty or already used name the dialog stays open, with the focus back in Edit2 so the
    // user can retype.
    case RenameStatus::Empty:
    case RenameStatus::Exists:
        MsgBox::warning(this, renameMessage(result, oldName));
        Edit2->setFocus();
        return;
    case RenameStatus::Gone:
        // Nothing was renamed: the window's lists stay as they are and the user is told why.
        MsgBox::warning(this, renameMessage(result, oldName));
        reject();
        return;
    case RenameStatus::Renamed:
        break;
    }
    // The quick-entry window is told only after the table holds the new name, which is what
    // entryRenamed expects.
    if (Form6)
        Form6->entryRenamed(dict, oldName, result.newName);
    MsgBox::plain(this, renameMessage(result, oldName));
    accept();
}

void TForm8::BitBtn2Click() {
    reject();
}
