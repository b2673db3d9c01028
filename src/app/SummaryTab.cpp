// The income and expense summary below the entry grids: a cross-tab of each person's income, expense and
// balance per date of one month, rebuilt only when asked.
#include "SummaryTab.h"
#include "Balance.h"
#include "PageView.h"
#include "ProgramFolder.h"
#include "Report.h"
#include "ReportPreview.h"
#include "ReportSource.h"
#include "TDM.h"

#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

SummaryTab::SummaryTab(QTabWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cxTabSheet47"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    SummaryMessage = new QLabel(this);
    SummaryMessage->setObjectName(QStringLiteral("SummaryMessage"));
    SummaryMessage->setWordWrap(true);
    SummaryMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SummaryMessage->setStyleSheet(QStringLiteral("color: #b00000; padding: 6px;"));
    SummaryMessage->hide();
    frxPreview1 = new ReportPreview(ReportPreview::Style::Embedded, this);
    frxPreview1->setObjectName(QStringLiteral("frxPreview1"));
    frxPreview1->setAccessibleName(QStringLiteral("收支汇总"));
    // The month runs across a long strip of paper: shown at real size its figures stay readable, and the
    // view scrolls sideways through the dates.
    frxPreview1->view()->setZoomMode(PageView::ZoomMode::Custom);
    frxPreview1->view()->setZoomFactor(1.0);
    column->addWidget(SummaryMessage);
    column->addWidget(frxPreview1, 1);
    frxReport2 = std::make_unique<Report>();
    const QString hint = QStringLiteral("[ 收支汇总 ]并不是实时更新的，查看前请点击[ 刷新收支汇总 ]按钮。");
    parent->addTab(this, QStringLiteral("收支汇总"));
    parent->setTabToolTip(parent->indexOf(this), hint);
}

SummaryTab::~SummaryTab() = default;

// A summary that cannot be built says why in the tab itself: it is also built when the window first
// shows, where a message box would greet every start.
void SummaryTab::showSummaryMessage(const QString& text) {
    SummaryMessage->setText(text);
    SummaryMessage->setVisible(!text.isEmpty());
}

void SummaryTab::RefreshIncomeExpenseSummary(const QDate& begin, const QDate& end) {
    if (!DM || !DM->ADOCon.isOpen())
        return;
    Dataset* ds = DM->ADOQinout;
    ds->close();
    ds->setSql(Balance::statement(begin, end));
    ds->open();

    // The layout is read again at every refresh, so an edited template shows at the next one.
    const QString file = ProgramFolder::file(QStringLiteral("reports/inout.fr3"));
    bool ok = frxReport2->load(file);
    if (ok) {
        DatasetSource source(*ds);
        frxReport2->setSource(&source);
        ok = frxReport2->prepare();
        frxReport2->setSource(nullptr);
    }
    if (!ok) {
        showSummaryMessage(QStringLiteral("收支汇总无法显示：") + frxReport2->errorText());
        frxPreview1->setPages({}, {});
        return;
    }
    showSummaryMessage({});
    frxPreview1->showReport(*frxReport2, QStringLiteral("收支汇总"));
}
