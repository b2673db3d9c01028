// The quick-entry window's dictionaries: lists and fields kept in step, the item list following the category,
// adding and deleting entries, and opening the rename dialog.
#include "DictCombo.h"
#include "DictList.h"
#include "Format.h"
#include "MsgBox.h"
#include "TDM.h"
#include "TForm6.h"
#include "TForm8.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

using Dictionaries::Dict;

namespace {

void letWindowRepaint() {
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

Connection& con() {
    return DM->ADOCon;
}

} // namespace

// ---- Linked selection ----

// ListBox1Click, ListBox2Click, ListBox4Click ... : the field takes the selected entry.
void TForm6::listClick(Family& family) {
    const int row = family.list->selectedRow();
    if (row < 0)
        return;
    family.field->setEditText(family.list->item(row)->text());
    family.field->setNew(false);
}

// ComboBox1Select ...: the list selects the picked entry.
void TForm6::fieldPicked(Family& family) {
    family.list->selectEntry(family.field->currentText());
    family.field->setNew(false);
}

// ComboBox1Change ...: a typed text that names a list entry selects it; any other text is new (red).
void TForm6::fieldTyped(Family& family) {
    family.list->clearChoice();
    const bool known = family.list->selectEntry(Dictionaries::clean(family.field->currentText()));
    family.field->setNew(!known);
}

void TForm6::fillItems(Page& page, const QStringList& items, bool alsoDropDown) {
    page.item.list->setEntries(items);
    if (alsoDropDown)
        page.item.field->setEntries(items);
}

// ListBox3Click, ListBox8Click.
void TForm6::categoryListClick(Page& page) {
    const int row = page.category.list->selectedRow();
    if (row < 0)
        return;
    const QString name = page.category.list->item(row)->text();
    page.category.field->setEditText(name);
    page.item.field->setEditText(QString());
    page.category.field->setNew(false);
    const auto items = Dictionaries::itemsOfCategory(con(), page.kind, name);
    if (!items)
        return; // another copy deleted the category: the item list keeps what it showed
    letWindowRepaint();
    fillItems(page, *items, true);
}

// ComboBox2Select, ComboBox7Select.
void TForm6::categoryPicked(Page& page) {
    const QString name = page.category.field->currentText();
    page.category.list->selectEntry(name);
    page.item.field->setEditText(QString());
    fillItems(page, Dictionaries::itemsOfCategory(con(), page.kind, name).value_or(QStringList()), false);
    page.category.field->setNew(false);
}

// ComboBox2Change, ComboBox7Change.
void TForm6::categoryTyped(Page& page) {
    page.category.list->clearChoice();
    const QString name = Dictionaries::clean(page.category.field->currentText());
    if (!page.category.list->selectEntry(name)) {
        page.category.field->setNew(true);
        page.item.list->clear();
        page.item.field->setEditText(QString());
        return;
    }
    page.item.field->setEditText(QString());
    fillItems(page, Dictionaries::itemsOfCategory(con(), page.kind, name).value_or(QStringList()), false);
    page.category.field->setNew(false);
}

// ComboBox3DropDown, ComboBox8DropDown: the drop-down offers the items of the category the field names.
void TForm6::itemDropDown(Page& page) {
    const QString category = Dictionaries::clean(page.category.field->currentText());
    page.item.field->setEntries(QStringList());
    page.item.field->setEntries(Dictionaries::itemsOfCategory(con(), page.kind, category).value_or(QStringList()));
}

// ComboBox3Change, ComboBox8Change: a typed item that exists selects its category.
void TForm6::itemTyped(Page& page) {
    const QString typed = Dictionaries::clean(page.item.field->currentText());
    const auto found = Dictionaries::categoryOfItem(con(), page.kind, typed);
    if (!found) {
        page.item.list->clearChoice();
        page.item.field->setNew(true);
        return;
    }
    letWindowRepaint();
    page.category.field->setEditText(found->name);
    page.category.list->clearChoice();
    page.category.list->selectEntry(found->name);
    fillItems(page, Dictionaries::itemsOfCode(con(), page.kind, found->code), false);
    page.item.list->selectEntry(typed);
    page.category.field->setNew(false);
    page.item.field->setNew(false);
}

// ---- Adding ----

namespace {

// The trimmed text of a field, or empty after telling the user what is missing or too long.
QString newEntryText(QWidget* window, DictCombo* field, Dict dict, const QString& what) {
    const QString text = Dictionaries::clean(field->currentText());
    if (text.isEmpty()) {
        MsgBox::warning(window, QStringLiteral("请输入新的[%1]！").arg(what));
        field->setFocus();
        return {};
    }
    const int width = Dictionaries::width(dict);
    if (Format::characters(text) > width) {
        MsgBox::warning(window, QStringLiteral("[%1]最多%2个字符，现在有%3个，请删减！")
                                    .arg(what)
                                    .arg(width)
                                    .arg(Format::characters(text)));
        field->setFocus();
        return {};
    }
    return text;
}

} // namespace

// SpeedButton2Click: the person field of the page in view.
void TForm6::SpeedButton2Click() {
    addEntry(activePage(), activePage().person);
}

// Persons, methods, notes and categories (true when the lists got the entry): SpeedButton2Click, SpeedButton5Click,
// SpeedButton6Click, SpeedButton11Click, SpeedButton12Click.
bool TForm6::addEntry(Page& page, Family& family) {
    const QString what =
        family.dict == Dict::People ? page.word() + QStringLiteral("人") : Dictionaries::label(family.dict);
    const QString text = newEntryText(this, family.field, family.dict, what);
    if (text.isEmpty())
        return false;
    letWindowRepaint();
    const Dictionaries::AddResult added = Dictionaries::add(con(), family.dict, text);
    // Already in the table: nothing to do unless another copy added it and the list lacks it.
    if (added.status == Dictionaries::AddStatus::Existing && family.list->findEntry(added.name) >= 0)
        return false;
    for (Family* f : familiesOf(family.dict)) {
        f->list->appendEntry(added.name, f == &family);
        f->field->appendEntry(added.name);
    }
    family.field->setNew(false);
    return true;
}

// SpeedButton3Click, SpeedButton9Click: a new category with the next code; the item list starts empty.
void TForm6::addCategory(Page& page) {
    if (!addEntry(page, page.category))
        return;
    fillItems(page, {}, true);
    page.item.field->setEditText(QString());
}

// SpeedButton4Click, SpeedButton10Click: a new item under the category of the category field.
void TForm6::addItem(Page& page) {
    const QString category = Dictionaries::clean(page.category.field->currentText());
    if (category.isEmpty()) {
        MsgBox::warning(this, QStringLiteral("请先选择[%1]！").arg(page.category.listBox->title()));
        page.category.field->setFocus();
        return;
    }
    const QString text = newEntryText(this, page.item.field, page.item.dict, Dictionaries::label(page.item.dict));
    if (text.isEmpty())
        return;
    letWindowRepaint();
    const Dictionaries::AddResult added = Dictionaries::addItem(con(), page.kind, category, text);
    switch (added.status) {
    case Dictionaries::AddStatus::NoCategory:
        MsgBox::warning(this, Dictionaries::noCategoryMessage(page.kind));
        page.category.field->setFocus();
        return;
    case Dictionaries::AddStatus::Existing:
        // Under this category and listed: nothing to do. Otherwise (another copy added it, or it is under
        // another category) the lists show it under its own category, as typing its name does.
        if (page.item.list->findEntry(added.name) >= 0)
            return;
        itemTyped(page);
        return;
    case Dictionaries::AddStatus::Added:
        break;
    }
    page.item.list->appendEntry(added.name, true);
    page.item.field->appendEntry(added.name);
    page.item.field->setNew(false);
}

// ---- Deleting: N1Click .. N9Click ----

void TForm6::deleteEntry(Page& page, Family& family) {
    const int row = family.list->selectedRow();
    if (row < 0) {
        MsgBox::warning(this, QStringLiteral("请选择需要删除的项！"));
        return;
    }
    const QString entry = family.list->item(row)->text();
    // The database decides, not the item list: an item under the category's code keeps it.
    if (Dictionaries::isCategory(family.dict) && Dictionaries::hasItems(con(), family.dict, entry)) {
        MsgBox::warning(this, Dictionaries::itemsFirstMessage(page.kind));
        return;
    }
    const QString what = family.dict == Dict::People ? page.word() + QStringLiteral("人") : family.listBox->title();
    if (!MsgBox::question(this, QStringLiteral("真的要删除[%1：%2]吗？").arg(what, entry)))
        return;
    // Throws on a database error: the lists stay as they were.
    Dictionaries::remove(con(), family.dict, entry, DM->accounts.accountName());
    for (Family* f : familiesOf(family.dict)) {
        const int at = f == &family ? row : f->list->findEntry(entry);
        if (at >= 0)
            delete f->list->takeItem(at);
        f->field->setEditText(QString());
        f->field->removeEntry(entry);
    }
}

// ---- Renaming: N10Click .. N18Click and ListBox2DblClick open TForm8 ----

void TForm6::N10Click() {
    openRename(activePage().person, QStringLiteral("支出人 / 收入人"), {});
}

void TForm6::openRename(Family& family, const QString& label, const QString& noteFlag) {
    const int row = family.list->selectedRow();
    if (row < 0)
        return;
    Form8->Edit1->setText(family.list->item(row)->text());
    Form8->Label1->setText(label.isEmpty() ? family.listBox->title() : label);
    if (!noteFlag.isEmpty())
        Form8->Edit3->setText(noteFlag);
    Form8->exec();
}

void TForm6::ListBox2DblClick(Page& page, Family& family) {
    const QString flag = &family == &page.note ? QString::fromLatin1(page.expenses ? "0" : "1") : QString();
    openRename(family, family.listBox->title(), flag);
}

void TForm6::entryRenamed(Dict dict, const QString& oldName, const QString& newName) {
    for (Family* f : familiesOf(dict)) {
        // The selected entry when it is the one renamed, otherwise the first that holds the old name.
        int row = f->list->selectedRow();
        if (row < 0 || !Dictionaries::sameEntry(f->list->item(row)->text(), oldName))
            row = f->list->findEntry(oldName);
        if (row >= 0)
            f->list->item(row)->setText(newName);
        f->field->renameEntry(oldName, newName);
        // Only a field that showed the old name follows; a field whose text is the new name is no longer new.
        if (Dictionaries::sameEntry(f->field->currentText(), oldName))
            f->field->setEditText(newName);
        if (Dictionaries::sameEntry(f->field->currentText(), newName))
            f->field->setNew(false);
    }
}
