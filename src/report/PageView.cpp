/*
 * Shows a shared set of prepared pages stacked down a scroll area, each sized like the first
 * page's paper at the current zoom. The scroll ranges, the current page and the painted rectangles
 * all come from pageSize() and pageTop(). A change of zoom or size recomputes the ranges and
 * scrolls back to the page that was current. Painting asks pageImage() for each page in view,
 * which renders the page through ReportRenderer on first use and keeps a few images, dropping
 * those farthest from the page asked for.
 */
#include "PageView.h"

#include "ReportPages.h"
#include "ReportRenderer.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

namespace {

constexpr int Margin = 12;    // around the pages, in pixels
constexpr int Gap = 12;       // between two pages
constexpr int KeptImages = 6; // drawn pages kept for scrolling back and forth
constexpr double MmPerInch = 25.4;

} // namespace

PageView::PageView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole viewport itself.
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    horizontalScrollBar()->setSingleStep(24);
}

PageView::~PageView() = default;

void PageView::setPages(std::shared_ptr<const ReportPages> pages) {
    m_pages = std::move(pages);
    m_count = m_pages ? m_pages->count() : 0;
    m_images.clear();
    m_drawn = 0;
    if (m_count > 0)
        m_paper = m_pages->page(0).setup.paper;
    updateScrollRanges();
    m_current = 0;
    // m_current is zeroed first so page 1 differs from it and currentPageChanged is emitted for
    // the new pages.
    setCurrentPage(1);
    viewport()->update();
}

double PageView::pixelsPerMm() const {
    const QSize room = viewport()->size() - QSize(2 * Margin, 2 * Margin);
    const double fitWidth = qMax(1, room.width()) / m_paper.width();
    switch (m_zoomMode) {
    case ZoomMode::FitToWidth:
        return fitWidth;
    case ZoomMode::FitInView:
        return qMin(fitWidth, qMax(1, room.height()) / m_paper.height());
    case ZoomMode::Custom:
        break;
    }
    // The custom zoom is relative to real size: at 96 logical dpi and factor 1, 96 / 25.4 ≈ 3.78
    // pixels per mm, so an A4 width of 210 mm becomes 794 pixels.
    return m_zoomFactor * logicalDpiX() / MmPerInch;
}

QSize PageView::pageSize() const {
    const double scale = pixelsPerMm();
    return QSize(qMax(1, qRound(m_paper.width() * scale)), qMax(1, qRound(m_paper.height() * scale)));
}

int PageView::pageTop(int index) const {
    // Page tops step by page height plus Gap, starting at Margin: with pages 1000 pixels high the
    // second starts at 12 + 1012 = 1024.
    return Margin + index * (pageSize().height() + Gap);
}

void PageView::updateScrollRanges() {
    const QSize page = pageSize();
    // All kept images share one size, so checking one shows whether the zoom or device ratio
    // changed and the cache must go.
    if (!m_images.isEmpty() && m_images.begin()->size() != page * devicePixelRatio())
        m_images.clear();
    const int contentHeight = m_count == 0 ? 0 : 2 * Margin + m_count * page.height() + (m_count - 1) * Gap;
    const int contentWidth = m_count == 0 ? 0 : 2 * Margin + page.width();
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, qMax(0, contentHeight - viewport()->height()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, qMax(0, contentWidth - viewport()->width()));
}

void PageView::setCurrentPage(int page) {
    if (m_count == 0) {
        if (m_current != 0) {
            m_current = 0;
            emit currentPageChanged(0);
        }
        return;
    }
    page = qBound(1, page, m_count);
    m_settingPage = true;
    // Puts the page's top Margin below the view's top, and setValue clamps this near the end.
    // m_settingPage stops scrollContentsBy from recomputing the current page, so the page asked
    // for stays current even when the view cannot reach its top.
    verticalScrollBar()->setValue(pageTop(page - 1) - Margin);
    m_settingPage = false;
    if (page != m_current) {
        m_current = page;
        emit currentPageChanged(page);
    }
    viewport()->update();
}

void PageView::setZoomMode(ZoomMode mode) {
    // The page is taken before the ranges change, because updateScrollRanges may clamp the scroll
    // value and move the view.
    const int page = m_current;
    m_zoomMode = mode;
    updateScrollRanges();
    if (page > 0)
        setCurrentPage(page);
    viewport()->update();
}

void PageView::setZoomFactor(double factor) {
    m_zoomFactor = factor;
    // A factor set under a fit mode is only stored, for when Custom is chosen.
    if (m_zoomMode == ZoomMode::Custom)
        setZoomMode(m_zoomMode);
}

void PageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const int page = m_current;
    updateScrollRanges();
    if (page > 0 && m_zoomMode != ZoomMode::Custom)
        setCurrentPage(page); // the zoom follows the window: keep the same page in view
}

void PageView::scrollContentsBy(int, int) {
    if (!m_settingPage)
        updateCurrentPage();
    viewport()->update();
}

// The page that fills most of the view, the earlier one on a tie.
void PageView::updateCurrentPage() {
    if (m_count == 0)
        return;
    const int step = pageSize().height() + Gap;
    const int top = verticalScrollBar()->value(), bottom = top + viewport()->height();
    // Integer division gives the page under the top edge; the bound turns a top inside the first
    // margin into page 0.
    const int first = qBound(0, (top - Margin) / step, m_count - 1);
    int best = first, bestArea = -1;
    for (int i = first; i < m_count && pageTop(i) < bottom; ++i) {
        const int area = qMin(bottom, pageTop(i) + pageSize().height()) - qMax(top, pageTop(i));
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    if (best + 1 != m_current) {
        m_current = best + 1;
        emit currentPageChanged(m_current);
    }
}

const QImage& PageView::pageImage(int index) {
    auto found = m_images.find(index);
    if (found != m_images.end())
        return *found;
    // Only the pages near the current one are worth keeping.
    while (m_images.size() >= KeptImages) {
        auto farthest = m_images.begin();
        for (auto it = m_images.begin(); it != m_images.end(); ++it)
            if (std::abs(it.key() - index) > std::abs(farthest.key() - index))
                farthest = it;
        m_images.erase(farthest);
    }
    const QSize pixels = pageSize() * devicePixelRatio();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // The page is drawn at the image's own resolution: points and millimetres come out at this zoom.
    image.setDotsPerMeterX(qRound(pixels.width() / m_paper.width() * 1000));
    // Dots per metre follow the pixel size: 794 pixels over 210 mm gives 3781.
    image.setDotsPerMeterY(qRound(pixels.height() / m_paper.height() * 1000));
    image.fill(Qt::white);
    {
        QPainter p(&image);
        ReportRenderer::paintPage(p, m_pages->page(index));
    }
    ++m_drawn;
    return *m_images.insert(index, std::move(image));
}

void PageView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().color(QPalette::Mid));
    if (m_count == 0)
        return;
    const QSize page = pageSize();
    const int top = verticalScrollBar()->value(), bottom = top + viewport()->height();
    // Pages are centred when the view is wider than a page plus its margins; otherwise they follow
    // the horizontal scroll bar.
    const int left = (viewport()->width() > page.width() + 2 * Margin ? (viewport()->width() - page.width()) / 2
                                                                      : Margin - horizontalScrollBar()->value());
    const int step = page.height() + Gap;
    for (int i = qMax(0, (top - Margin) / step); i < m_count && pageTop(i) < bottom; ++i) {
        const QRect target(left, pageTop(i) - top, page.width(), page.height());
        // The first page found by division may still end above the view.
        if (target.bottom() < 0)
            continue;
        p.fillRect(target.translated(3, 3), palette().color(QPalette::Dark)); // a shadow lifts the paper
        p.drawImage(target, pageImage(i));
    }
}

void PageView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Home:
        setCurrentPage(1);
        return;
    case Qt::Key_End:
        // With no pages this passes 0, which setCurrentPage handles.
        setCurrentPage(m_count);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}
