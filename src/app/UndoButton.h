#pragma once

#include <QToolButton>

// The 撤销 button of the entry and query tool bars: disabled until the main window connects it to the undo.
inline QToolButton* makeUndoButton(QWidget* bar, const QString& name) {
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(QStringLiteral("撤销"));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumWidth(84);
    b->setMinimumHeight(28);
    b->setAccessibleName(b->text());
    b->setEnabled(false);
    return b;
}
