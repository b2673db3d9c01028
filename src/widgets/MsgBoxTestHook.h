#pragma once

// For test executables only (they link Qt Test): message boxes in test mode, and a box or file dialog
// nobody expected fails the running test function instead of ending the whole executable.
#include "MsgBox.h"

#include <QTest>

inline void installMsgBoxTestHook() {
    MsgBox::setTestMode(true, [](const QString& what) { QTest::qFail(qPrintable(what), __FILE__, __LINE__); });
}
