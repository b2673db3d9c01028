#pragma once

#include "ReportSource.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QProgressDialog;
class QWidget;

// How far a report being prepared has come, with a way to stop it. A report done within a moment shows
// nothing; a longer one shows an application-modal dialog with "取消", so no other handler can start
// while it runs. There is no limit to the pages: they are laid out and drawn only when looked at.
class ReportProgress {
public:
    ReportProgress(QWidget* parent, const QString& reportName);
    ~ReportProgress();
    ReportProgress(const ReportProgress&) = delete;
    ReportProgress& operator=(const ReportProgress&) = delete;

    // Called while records are read and pages counted; false once the user has cancelled.
    bool recordsRead(int records);
    bool pagesLaidOut(int pages);
    // The dialog goes before a message or the preview comes up.
    void close();

    // True while a report is being prepared: the program must not end under it.
    static bool running();

    // Tests: every report stops at its first step, as if "取消" had been pressed at once.
    static void setCancelAtOnceForTesting(bool on);

private:
    bool step(const QString& text);

    QWidget* m_parent;
    QString m_name;
    QElapsedTimer m_clock;
    qint64 m_lastUpdate = -1;
    QPointer<QProgressDialog> m_dialog;
};

// A dataset read for a report, telling the progress every so many records; throws ReportCancelled once
// the user cancelled.
class ProgressSource : public DatasetSource {
public:
    ProgressSource(Dataset& ds, ReportProgress& progress) : DatasetSource(ds), m_progress(progress) {}
    void next() override;

private:
    ReportProgress& m_progress;
    int m_read = 0;
};
