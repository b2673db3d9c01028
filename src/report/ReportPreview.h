#pragma once

#include "PreparedPage.h"
#include "ReportRenderer.h"

#include <QWidget>
#include <memory>

class QPrinter;
class PageView;
class QComboBox;
class QLabel;
class QToolButton;
class Report;
class ReportPages;

// Shows prepared pages at real size: paging, zoom, printing through the system print dialog and saving as
// PDF. As a window it carries a toolbar; embedded (the summary tab) it is the bare page view without a
// border. It shares the report's prepared pages, so the report can be loaded and prepared again meanwhile;
// a page is laid out and drawn when it comes into view, printed or saved.
class ReportPreview : public QWidget {
    Q_OBJECT
public:
    enum class Style { Window, Embedded };
    explicit ReportPreview(Style style, QWidget* parent = nullptr);
    ~ReportPreview() override;

    void setPages(std::shared_ptr<const ReportPages> pages, const QString& title);
    void showReport(const Report& report, const QString& title);

    int pageCount() const;
    int currentPage() const;
    // The texts of a page in reading order, lines by rows: what a screen reader hears of it.
    static QString spokenText(const PreparedPage& page);
    PageView* view() const { return m_view; }

    void firstPage();
    void priorPage();
    void nextPage();
    void lastPage();
    void goToPage(int page);
    void print();
    void saveAsPdf();

    // Tests: printing and saving stop before the page given (from 1), as if "取消" had been pressed then;
    // 0 lets them run.
    static void setCancelOutputAtPageForTesting(int page);

private:
    void buildToolbar();
    void zoomChosen(int index);
    void updatePageLabel();
    ReportRenderer::Progress outputProgress(const QString& doing);

    Style m_style;
    // Made at the first print: a printer costs the start-up more than the whole preview does.
    std::unique_ptr<QPrinter> m_printer;
    void preparePrinter();
    PageView* m_view = nullptr;
    std::shared_ptr<const ReportPages> m_pages;
    QString m_title;
    QToolButton* m_first = nullptr;
    QToolButton* m_prior = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_last = nullptr;
    QLabel* m_pageLabel = nullptr;
    QComboBox* m_zoom = nullptr;
};
