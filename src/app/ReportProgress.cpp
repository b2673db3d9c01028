#include "ReportProgress.h"

#include <QApplication>
#include <QProgressDialog>

namespace {

// Below this nothing is shown: most reports are done sooner.
constexpr qint64 ShowAfterMs = 400;
// The text and the window are brought up to date this often, no more.
constexpr qint64 UpdateEveryMs = 100;
constexpr int RecordsPerStep = 2000;

bool cancelAtOnce = false;
int preparing = 0;

} // namespace

ReportProgress::ReportProgress(QWidget* parent, const QString& reportName) : m_parent(parent), m_name(reportName) {
    m_clock.start();
    ++preparing;
}

ReportProgress::~ReportProgress() {
    --preparing;
    close();
}

void ReportProgress::close() {
    delete m_dialog;
}

bool ReportProgress::running() {
    return preparing > 0;
}

void ReportProgress::setCancelAtOnceForTesting(bool on) {
    cancelAtOnce = on;
}

bool ReportProgress::recordsRead(int records) {
    return step(QStringLiteral("正在生成“%1”：已读取 %2 条记录……").arg(m_name).arg(records));
}

bool ReportProgress::pagesLaidOut(int pages) {
    return step(QStringLiteral("正在生成“%1”：已排好 %2 页……").arg(m_name).arg(pages));
}

bool ReportProgress::step(const QString& text) {
    if (cancelAtOnce)
        return false;
    const qint64 now = m_clock.elapsed();
    if (now < ShowAfterMs || now - m_lastUpdate < UpdateEveryMs)
        return !(m_dialog && m_dialog->wasCanceled());
    m_lastUpdate = now;
    if (!m_dialog) {
        m_dialog = new QProgressDialog(m_parent);
        m_dialog->setObjectName(QStringLiteral("ReportProgressDialog"));
        m_dialog->setWindowTitle(QStringLiteral("Zorvane"));
        m_dialog->setCancelButtonText(QStringLiteral("取消"));
        m_dialog->setRange(0, 0); // how many pages there will be is known only at the end
        m_dialog->setMinimumDuration(0);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        // Modal to the whole program: no other button, and no close of a window, while the report runs.
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->setMinimumWidth(380);
        m_dialog->show();
    }
    m_dialog->setLabelText(text);
    QApplication::processEvents();
    return !m_dialog->wasCanceled();
}

void ProgressSource::next() {
    DatasetSource::next();
    if (++m_read % RecordsPerStep == 0 && !m_progress.recordsRead(m_read))
        throw ReportCancelled{};
}
