#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QSizeF>
#include <memory>

class ReportPages;

// The pages of a report one below another, at a zoom that fits the width, the whole page or a fixed
// factor. A page is laid out and drawn only when it comes into view, and the few drawn last are kept, so
// showing a report of a thousand pages costs what the first page costs.
class PageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class ZoomMode { FitToWidth, FitInView, Custom };

    explicit PageView(QWidget* parent = nullptr);
    ~PageView() override;

    void setPages(std::shared_ptr<const ReportPages> pages);
    int pageCount() const { return m_count; }

    // From 1; 0 when there are no pages. The current page is the one that fills most of the view.
    int currentPage() const { return m_current; }
    void setCurrentPage(int page);

    ZoomMode zoomMode() const { return m_zoomMode; }
    double zoomFactor() const { return m_zoomFactor; } // of the real size, for the custom zoom
    void setZoomMode(ZoomMode mode);
    void setZoomFactor(double factor);

    // How many times a page was laid out and drawn since the pages were set: tests see that pages out of
    // view cost nothing.
    int pagesDrawn() const { return m_drawn; }

signals:
    void currentPageChanged(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double pixelsPerMm() const;
    QSize pageSize() const; // in the view's pixels
    int pageTop(int index) const;
    void updateScrollRanges();
    void updateCurrentPage();
    const QImage& pageImage(int index);

    std::shared_ptr<const ReportPages> m_pages;
    int m_count = 0;
    QSizeF m_paper{210, 297};
    int m_current = 0;
    ZoomMode m_zoomMode = ZoomMode::FitToWidth;
    double m_zoomFactor = 1.0;
    QHash<int, QImage> m_images; // drawn pages at the present size
    bool m_settingPage = false;
    int m_drawn = 0;
};
