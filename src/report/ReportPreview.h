#pragma once

#include "PreparedPage.h"

#include <QPrinter>
#include <QWidget>

class QComboBox;
class QLabel;
class QPrintPreviewWidget;
class QToolButton;
class Report;

// Shows prepared pages at real size: paging, zoom, printing through the system print dialog and saving as
// PDF. As a window it carries a toolbar; embedded (the summary tab) it is the bare page view without a
// border. It keeps its own copy of the pages, so the report can be loaded and prepared again meanwhile.
class ReportPreview : public QWidget {
    Q_OBJECT
public:
    enum class Style { Window, Embedded };
    explicit ReportPreview(Style style, QWidget* parent = nullptr);

    void setPages(const QList<PreparedPage>& pages, const QString& title);
    void showReport(const Report& report, const QString& title);

    int pageCount() const { return int(m_pages.size()); }
    int currentPage() const;
    // The texts of a page in reading order, lines by rows: what a screen reader hears of it.
    static QString spokenText(const PreparedPage& page);
    QPrintPreviewWidget* view() const { return m_view; }

    void firstPage();
    void priorPage();
    void nextPage();
    void lastPage();
    void goToPage(int page);
    void print();
    void saveAsPdf();

private:
    void buildToolbar();
    void paintRequested(QPrinter* printer);
    void zoomChosen(int index);
    void updatePageLabel();

    Style m_style;
    QPrinter m_printer;
    QPrintPreviewWidget* m_view = nullptr;
    QList<PreparedPage> m_pages;
    QString m_title;
    QToolButton* m_first = nullptr;
    QToolButton* m_prior = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_last = nullptr;
    QLabel* m_pageLabel = nullptr;
    QComboBox* m_zoom = nullptr;
};
