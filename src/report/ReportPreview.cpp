/*
 * Runs the preview widget. The constructor builds a page view, and in window style only a toolbar
 * whose buttons and zoom box call the paging, zoom, print and PDF methods. setPages stores the
 * shared pages and hands the same pointer to the view. Every page move goes through goToPage,
 * which clamps the page and then lets updatePageLabel refresh the label, the button states and the
 * screen-reader text. Printing and saving both pass a callback from outputProgress, which shows a
 * delayed, cancellable dialog. The printer is made on the first print and then follows the paper
 * of whatever pages are set later.
 */
#include "ReportPreview.h"

#include <algorithm>
#include <cmath>

#include "MsgBox.h"
#include "PageView.h"
#include "Report.h"
#include "ReportPages.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The order matches the items added to the zoom box in buildToolbar, so a combo index is a choice;
// Zoom50 onward index the factor table in zoomChosen.
enum ZoomChoice { FitWidth, FitPage, Zoom50, Zoom100, Zoom150, Zoom200 };

// Shared by every preview. At 0 the test stop is off; otherwise the progress callback reports a
// stop once the page about to be drawn (from 1) reaches this number. For example, 3 stops when
// done is 2, before page 3 is drawn.
int cancelOutputAtPage = 0;
// Measured from the moment outputProgress made the callback, not from the first page.
constexpr qint64 ShowProgressAfterMs = 300; // a short print or PDF shows no progress at all

// A text-only, auto-raised button whose shown text is also its accessible name and tooltip; the
// object name is set apart from the text.
QToolButton* toolButton(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setAccessibleName(text);
    b->setToolTip(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    return b;
}

} // namespace

// In embedded style no toolbar is built, so m_first, m_pageLabel and m_zoom stay null;
// updatePageLabel checks them before touching them.
ReportPreview::ReportPreview(Style style, QWidget* parent) : QWidget(parent), m_style(style) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_view = new PageView(this);
    m_view->setObjectName(QStringLiteral("PreviewPages"));
    m_view->setAccessibleName(QStringLiteral("报表页面"));
    // Page changes made inside the view itself also refresh the label and buttons.
    connect(m_view, &PageView::currentPageChanged, this, &ReportPreview::updatePageLabel);
    if (style == Style::Window) {
        buildToolbar();
        setWindowTitle(QStringLiteral("报表预览"));
        resize(900, 700);
    } else {
        m_view->setFrameShape(QFrame::NoFrame);
        m_view->setZoomMode(PageView::ZoomMode::FitToWidth);
    }
    layout->addWidget(m_view, 1);
    // Gives the label and buttons their state before any pages are set, with pageCount 0.
    updatePageLabel();
}

void ReportPreview::buildToolbar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("PreviewToolbar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    m_first = toolButton(bar, "PreviewFirst", QStringLiteral("首页"));
    m_prior = toolButton(bar, "PreviewPrior", QStringLiteral("上一页"));
    m_next = toolButton(bar, "PreviewNext", QStringLiteral("下一页"));
    m_last = toolButton(bar, "PreviewLast", QStringLiteral("末页"));
    m_pageLabel = new QLabel(bar);
    m_pageLabel->setObjectName(QStringLiteral("PreviewPageLabel"));
    m_pageLabel->setMinimumWidth(90);
    m_pageLabel->setAlignment(Qt::AlignCenter);
    m_zoom = new QComboBox(bar);
    m_zoom->setObjectName(QStringLiteral("PreviewZoom"));
    m_zoom->setAccessibleName(QStringLiteral("缩放"));
    m_zoom->setToolTip(QStringLiteral("缩放"));
    m_zoom->addItems({QStringLiteral("适合宽度"), QStringLiteral("整页"), QStringLiteral("50%"), QStringLiteral("100%"),
                      QStringLiteral("150%"), QStringLiteral("200%")});
    auto* printButton = toolButton(bar, "PreviewPrint", QStringLiteral("打印"));
    auto* pdfButton = toolButton(bar, "PreviewPdf", QStringLiteral("保存为 PDF"));
    auto* closeButton = toolButton(bar, "PreviewClose", QStringLiteral("关闭"));
    for (QWidget* w : std::initializer_list<QWidget*>{m_first, m_prior, m_next, m_last, m_pageLabel, m_zoom})
        row->addWidget(w);
    row->addSpacing(12);
    row->addWidget(printButton);
    row->addWidget(pdfButton);
    row->addStretch(1);
    row->addWidget(closeButton);
    connect(m_first, &QToolButton::clicked, this, &ReportPreview::firstPage);
    connect(m_prior, &QToolButton::clicked, this, &ReportPreview::priorPage);
    connect(m_next, &QToolButton::clicked, this, &ReportPreview::nextPage);
    connect(m_last, &QToolButton::clicked, this, &ReportPreview::lastPage);
    connect(m_zoom, &QComboBox::activated, this, &ReportPreview::zoomChosen);
    connect(printButton, &QToolButton::clicked, this, &ReportPreview::print);
    connect(pdfButton, &QToolButton::clicked, this, &ReportPreview::saveAsPdf);
    connect(closeButton, &QToolButton::clicked, this, &QWidget::close);
    // layout() is the QVBoxLayout made in the constructor. This runs before the view is added
    // there, so the bar sits above the pages.
    static_cast<QVBoxLayout*>(layout())->addWidget(bar);
    // QComboBox::activated fires only on a user's choice, not on setCurrentIndex, so the view's
    // zoom mode is set by hand to match.
    m_zoom->setCurrentIndex(FitWidth);
    m_view->setZoomMode(PageView::ZoomMode::FitToWidth);
}

ReportPreview::~ReportPreview() = default;

// Replacing the shared pointer drops this preview's hold on the old pages; the view gets the same
// pointer.
void ReportPreview::setPages(std::shared_ptr<const ReportPages> pages, const QString& title) {
    m_pages = std::move(pages);
    m_title = title;
    if (m_style == Style::Window)
        setWindowTitle(title.isEmpty() ? QStringLiteral("报表预览") : QStringLiteral("报表预览 - ") + title);
    // Once a printer exists, it is kept on the new first page's paper; before the first print,
    // preparePrinter reads the paper instead.
    if (m_printer && pageCount() > 0)
        m_printer->setPageLayout(ReportRenderer::pageLayout(m_pages->page(0).setup));
    m_view->setPages(m_pages);
    updatePageLabel();
}

void ReportPreview::showReport(const Report& report, const QString& title) {
    setPages(report.prepared(), title);
}

int ReportPreview::pageCount() const {
    // With no pages set, the count is 0, and every paging and print step checks that.
    return m_pages ? m_pages->count() : 0;
}

int ReportPreview::currentPage() const {
    return m_view->currentPage();
}

void ReportPreview::setCancelOutputAtPageForTesting(int page) {
    cancelOutputAtPage = page;
}

// Clamps to 1..pageCount, so prior on page 1 and next on the last page stay put. For example, with
// 5 pages, next from 5 asks for 6 and lands on 5. With no pages nothing happens.
void ReportPreview::goToPage(int page) {
    if (pageCount() == 0)
        return;
    m_view->setCurrentPage(qBound(1, page, pageCount()));
    updatePageLabel();
}

void ReportPreview::firstPage() {
    goToPage(1);
}

void ReportPreview::priorPage() {
    goToPage(currentPage() - 1);
}

void ReportPreview::nextPage() {
    goToPage(currentPage() + 1);
}

void ReportPreview::lastPage() {
    goToPage(pageCount());
}

// Index 2 to 5 maps to factors[index - Zoom50]. For example, index 4 (150%) gives factors[2] =
// 1.5. The factor is set before the mode becomes Custom.
void ReportPreview::zoomChosen(int index) {
    switch (index) {
    case FitWidth:
        m_view->setZoomMode(PageView::ZoomMode::FitToWidth);
        break;
    case FitPage:
        m_view->setZoomMode(PageView::ZoomMode::FitInView);
        break;
    default: {
        static const double factors[] = {0.5, 1.0, 1.5, 2.0};
        m_view->setZoomFactor(factors[index - Zoom50]);
        m_view->setZoomMode(PageView::ZoomMode::Custom);
        break;
    }
    }
}

// The buttons follow the position. At page 1 of 3, first and prior are off and next and last are
// on. The view's accessible description is the current page's text only when the page lies within
// 1..n; otherwise it is cleared.
void ReportPreview::updatePageLabel() {
    const int n = pageCount(), at = currentPage();
    if (m_pageLabel)
        m_pageLabel->setText(QStringLiteral("第 %1 / %2 页").arg(at).arg(n));
    if (m_first) {
        m_first->setEnabled(at > 1);
        m_prior->setEnabled(at > 1);
        m_next->setEnabled(at < n);
        m_last->setEnabled(at < n);
    }
    m_view->setAccessibleDescription(at >= 1 && at <= n ? spokenText(m_pages->page(at - 1)) : QString());
}

// The texts of a page in reading order, one line per row of items: what a screen reader can read of the
// painted page (the cross-tab's names, dates and figures).
QString ReportPreview::spokenText(const PreparedPage& page) {
    QList<const PreparedItem*> texts;
    for (const PreparedItem& item : page.items)
        if (item.kind == PreparedItem::Kind::Text && !item.text.trimmed().isEmpty())
            texts << &item;
    // Tops within 0.5 mm count as one row and go left to right; otherwise the higher item comes
    // first. For example, tops 10.0 and 10.3 share a row, and 10.0 and 10.8 do not.
    std::stable_sort(texts.begin(), texts.end(), [](const PreparedItem* a, const PreparedItem* b) {
        if (std::abs(a->rect.top() - b->rect.top()) > 0.5)
            return a->rect.top() < b->rect.top();
        return a->rect.left() < b->rect.left();
    });
    QStringList lines;
    QStringList line;
    double top = -1;
    for (const PreparedItem* item : texts) {
        // Each top is compared with the item just before, not with the row's first item, so a new
        // line starts at a jump of more than 0.5.
        if (!line.isEmpty() && std::abs(item->rect.top() - top) > 0.5) {
            lines << line.join(QLatin1Char(' '));
            line.clear();
        }
        top = item->rect.top();
        line << item->text.trimmed();
    }
    // Flushes the last row. A page with no non-blank text gives an empty string.
    if (!line.isEmpty())
        lines << line.join(QLatin1Char(' '));
    return lines.join(QLatin1Char('\n'));
}

// Nothing for a moment, then a dialog modal to this window with the pages done and "取消".
ReportRenderer::Progress ReportPreview::outputProgress(const QString& doing) {
    // The clock and the dialog pointer sit in shared_ptrs, so every copy of the returned callback
    // sees one start time and one dialog. The QPointer turns null once the dialog is destroyed.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto dialog = std::make_shared<QPointer<QProgressDialog>>();
    return [this, doing, clock, dialog](int done, int total) {
        // The test stop deletes any open dialog (deleting null does nothing) and ends the output
        // as a cancel would.
        if (cancelOutputAtPage > 0 && done + 1 >= cancelOutputAtPage) {
            delete dialog->data();
            return false;
        }
        // On the last call (done = total - 1) an open dialog is removed, and a dialog is never
        // first opened on that call. For example, with total 10 the calls run done 0..9, and done
        // 9 closes it. A one-page output never shows one.
        if (done >= total - 1 && *dialog) // the last page: the dialog goes before the output is finished
            delete dialog->data();
        else if (!*dialog && clock->elapsed() >= ShowProgressAfterMs && done < total - 1) {
            // Parented to the preview and window-modal. With autoClose and autoReset off, it does
            // not close or reset itself at the maximum; only this callback deletes it.
            auto* d = new QProgressDialog(this);
            d->setObjectName(QStringLiteral("PreviewOutputProgress"));
            d->setWindowTitle(QStringLiteral("Zorvane"));
            d->setCancelButtonText(QStringLiteral("取消"));
            d->setAutoClose(false);
            d->setAutoReset(false);
            d->setMinimumDuration(0);
            d->setWindowModality(Qt::WindowModal);
            d->setMinimumWidth(360);
            d->setRange(0, total);
            d->show();
            *dialog = d;
        }
        // Before the delay passes, or after the last page, nothing is shown and the output goes
        // on.
        if (!*dialog)
            return true;
        QProgressDialog* d = dialog->data();
        // The label names the page about to be drawn (done + 1), while the bar shows the pages
        // done.
        d->setLabelText(QStringLiteral("%1：第 %2 / %3 页……").arg(doing).arg(done + 1).arg(total));
        d->setValue(done);
        // The output runs on this thread, so this lets the dialog paint and its cancel button be
        // pressed.
        QApplication::processEvents();
        if (d->wasCanceled()) {
            delete d;
            return false;
        }
        return true;
    };
}

// With HighResolution and full-page mode, items are placed from the paper's corner, as
// pageLayout's zero margins expect. Without pages, the default PageSetup's paper is used.
void ReportPreview::preparePrinter() {
    if (m_printer)
        return;
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_printer->setFullPage(true);
    m_printer->setPageLayout(ReportRenderer::pageLayout(pageCount() > 0 ? m_pages->page(0).setup : PageSetup()));
}

void ReportPreview::print() {
    if (pageCount() == 0)
        return;
    preparePrinter();
    QPrintDialog dialog(m_printer.get(), this);
    dialog.setWindowTitle(QStringLiteral("打印"));
    // The dialog's range is limited to 1..pageCount; ReportRenderer::print reads the chosen range
    // back from the printer. The print's result, false on a stop, is not used here.
    dialog.setMinMax(1, pageCount());
    if (dialog.exec() == QDialog::Accepted)
        ReportRenderer::print(*m_printer, *m_pages, outputProgress(QStringLiteral("正在打印")));
}

void ReportPreview::saveAsPdf() {
    // The suggestion is the title, or a fixed name, plus .pdf in the home folder.
    QString suggested = m_title.isEmpty() ? QStringLiteral("报表") : m_title;
    suggested = QDir::home().filePath(suggested + QStringLiteral(".pdf"));
    QString path =
        FileDialog::getSaveFileName(this, QStringLiteral("保存为 PDF"), suggested, QStringLiteral("PDF 文件 (*.pdf)"));
    if (path.isEmpty())
        return;
    // The file dialog asked about the name as typed; a file under the name with ".pdf" added is asked about here.
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".pdf");
        if (QFileInfo::exists(path) &&
            !MsgBox::question(this, QStringLiteral("文件“%1”已存在，要覆盖吗？").arg(QDir::toNativeSeparators(path))))
            return;
    }
    // With no pages, an empty list stands in so writePdf gets a valid reference; it then uses the
    // default PageSetup's paper and draws nothing.
    if (!m_pages)
        m_pages = ReportPages::fromList({});
    QString error, detail;
    // A stop by the user leaves no error: nothing to tell.
    if (!ReportRenderer::writePdf(*m_pages, path, m_title, &error, &detail,
                                  outputProgress(QStringLiteral("正在保存 PDF"))) &&
        !error.isEmpty())
        MsgBox::critical(this, error, MsgBox::appCaption(), detail);
}
