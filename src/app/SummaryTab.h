#pragma once

#include <QDate>
#include <QWidget>
#include <memory>

class QLabel;
class Report;
class ReportPreview;
class QTabWidget;

// The income and expense summary below the entry grids (the tab cxTabSheet47): a cross-tab of each person's
// income, expense and balance per date of one month, rebuilt only when asked.
class SummaryTab : public QWidget {
    Q_OBJECT
public:
    explicit SummaryTab(QTabWidget* parent);
    ~SummaryTab() override;

    std::unique_ptr<Report> frxReport2; // loads reports/inout.fr3 at every refresh
    ReportPreview* frxPreview1;         // its pages
    QLabel* SummaryMessage;             // why there is no summary to show, when there is none

    void RefreshIncomeExpenseSummary(const QDate& begin, const QDate& end);

private:
    void showSummaryMessage(const QString& text);
};
