#pragma once

class QCoreApplication;

// Qt's own texts in Chinese: the context menu of every edit field ("撤销", "粘贴", ...), the step items of the
// date fields, standard dialog buttons, the file dialogs' views and questions, and month and day names in
// calendars. Without it these show in
// English whatever the rest of the window says. Call once, after the application object exists.
void installChineseTexts(QCoreApplication& app);
