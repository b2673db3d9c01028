/*
 * Turns prepared pages into drawing on any paint device. paintPage scales each item's millimetre
 * rectangle by the device's logical DPI and hands it, by kind, to text, line, rectangle or chart
 * painting. A one-line text shrinks to its width through fittedFont; a chart is built as a Qt
 * Charts scene at 96 DPI and rendered into its rectangle. print and writePdf first set the device
 * to the first page's paper through pageLayout. They then fetch and paint one page at a time,
 * asking the progress callback before each one. writePdf goes through QSaveFile, so the target is
 * replaced only on commit.
 */
#include "ReportRenderer.h"

#include "FileErrors.h"
#include "ReportPages.h"

#include <algorithm>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QHorizontalBarSeries>
#include <QPainter>
#include <QPdfWriter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrinter>
#include <QSaveFile>
#include <QValueAxis>

namespace ReportRenderer {

namespace {

constexpr double MmPerInch = 25.4;
constexpr double ChartDpi = 96;      // the chart is laid out at screen resolution, then scaled onto the page
constexpr double MinTextScale = 0.6; // a text never shrinks below this share of its size to fit its box

// The size is in points, so the pixel size follows whichever device the font is used on.
QFont fontFor(const TextStyle& s) {
    QFont f(s.family);
    f.setPointSizeF(s.size);
    f.setBold(s.bold);
    f.setItalic(s.italic);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

void paintFrame(QPainter& p, const QRectF& r, const Frame& frame, double dpmm) {
    if (!frame.any())
        return;
    QPen pen(frame.color, qMax(frame.width * dpmm, 1.0));
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    if (frame.top)
        p.drawLine(r.topLeft(), r.topRight());
    if (frame.bottom)
        p.drawLine(r.bottomLeft(), r.bottomRight());
    if (frame.left)
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (frame.right)
        p.drawLine(r.topRight(), r.bottomRight());
}

// Paints the fill, then the text, then the frame, so the frame stays on top. The 0.6 mm padding on
// each side is taken from the width given to fittedFont and from the rectangle drawn into.
void paintText(QPainter& p, const PreparedItem& item, const QRectF& r, double dpmm) {
    if (item.style.fill.isValid())
        p.fillRect(r, item.style.fill);
    if (!item.text.isEmpty()) {
        const double pad = 0.6 * dpmm;
        p.setFont(item.style.wordWrap ? fontFor(item.style)
                                      : fittedFont(item.style, item.text, r.width() - 2 * pad, p.device()));
        p.setPen(item.style.color);
        int flags = int(item.style.align);
        flags |= item.style.wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine;
        p.save();
        // The clip keeps a text held at the shrink limit, or a wrapped text, inside its box.
        p.setClipRect(r);
        p.drawText(r.adjusted(pad, 0, -pad, 0), flags, item.text);
        p.restore();
    }
    paintFrame(p, r, item.style.frame, dpmm);
}

// Qualitative colours, so neighbouring slices and bars stay apart in print.
const QList<QColor>& chartColors() {
    static const QList<QColor> colors{QColor(0x44, 0x72, 0xC4), QColor(0xED, 0x7D, 0x31), QColor(0x70, 0xAD, 0x47),
                                      QColor(0xFF, 0xC0, 0x00), QColor(0x5B, 0x9B, 0xD5), QColor(0xA5, 0xA5, 0xA5),
                                      QColor(0x9E, 0x48, 0x0E), QColor(0x26, 0x44, 0x78), QColor(0x63, 0x63, 0x63),
                                      QColor(0x99, 0x73, 0x00), QColor(0x43, 0x68, 0x2B), QColor(0xC0, 0x50, 0x4D)};
    return colors;
}

// Chart fonts are given in pixels of the chart's own resolution, so scaling the chart onto a printer or
// PDF page scales its text with it.
QFont chartFont(const TextStyle& s, double points) {
    QFont f(s.family);
    f.setPixelSize(qMax(1, qRound(points * ChartDpi / 72.0)));
    return f;
}

void paintChart(QPainter& p, const PreparedItem& item, const QRectF& target) {
    const ChartData& d = *item.chart;
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundVisible(false);
    chart->setDropShadowEnabled(false);
    chart->setTitle(d.title);
    chart->setTitleFont(chartFont(item.style, item.style.size + 2));
    chart->legend()->setFont(chartFont(item.style, item.style.size));
    // Used only for the pie shares. A zero total gives 0% rather than dividing by zero.
    double total = 0;
    for (double v : d.values)
        total += v;
    if (d.type == ChartDef::Type::Pie) {
        auto* series = new QPieSeries;
        for (qsizetype i = 0; i < d.labels.size(); ++i) {
            const double share = total != 0 ? d.values[i] / total * 100 : 0;
            auto* slice =
                series->append(QStringLiteral("%1 %2%").arg(d.labels[i]).arg(share, 0, 'f', 1), qMax(0.0, d.values[i]));
            // The legend carries name and share: labels beside small slices would be cut short.
            slice->setLabelVisible(false);
            // The colours repeat by index: with twelve colours, the thirteenth slice takes the
            // first.
            slice->setColor(chartColors()[i % chartColors().size()]);
            slice->setBorderColor(Qt::white);
        }
        series->setPieSize(0.8);
        chart->addSeries(series);
        chart->legend()->setAlignment(Qt::AlignRight);
        // The legend takes the width its longest entry needs, so no name or share is cut short.
        const QFontMetricsF fm(chart->legend()->font());
        double widest = 0;
        for (const QPieSlice* slice : series->slices())
            widest = qMax(widest, fm.horizontalAdvance(slice->label()));
        // The minimum width is the longest label's advance plus three line heights.
        chart->legend()->setMinimumWidth(widest + 3 * fm.height());
    } else {
        // Many names side by side would run into one another under narrow bars: lay the bars across
        // instead, names down the left in reading order.
        const bool across = d.labels.size() > 6;
        QStringList labels = d.labels;
        QList<double> values = d.values;
        if (across) {
            std::reverse(labels.begin(), labels.end());
            std::reverse(values.begin(), values.end());
        }
        auto* set = new QBarSet(d.title);
        set->setColor(chartColors().first());
        set->setBorderColor(chartColors().first());
        for (double v : values)
            set->append(v);
        QAbstractBarSeries* series = across ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                                            : static_cast<QAbstractBarSeries*>(new QBarSeries);
        series->append(set);
        chart->addSeries(series);
        auto* names = new QBarCategoryAxis;
        names->append(labels);
        names->setLabelsFont(chartFont(item.style, item.style.size));
        names->setTruncateLabels(false); // a name is never cut to "..."
        auto* amounts = new QValueAxis;
        amounts->setLabelsFont(chartFont(item.style, item.style.size));
        amounts->setLabelFormat(QStringLiteral("%.0f"));
        chart->addAxis(names, across ? Qt::AlignLeft : Qt::AlignBottom);
        chart->addAxis(amounts, across ? Qt::AlignBottom : Qt::AlignLeft);
        series->attachAxis(names);
        series->attachAxis(amounts);
        // Called after the axis is attached to the series, whose values give the range to round.
        amounts->applyNiceNumbers(); // round steps (0, 2000, 4000 ...) rather than fractions of the largest bar
        chart->legend()->setVisible(false);
    }
    // The rectangle in mm is turned into 96-DPI pixels. For example, 100 × 60 mm gives about 378 ×
    // 227 px; render then stretches that onto the target's device rectangle.
    const QSizeF size(item.rect.width() / MmPerInch * ChartDpi, item.rect.height() / MmPerInch * ChartDpi);
    // The scene is local; when it goes, it deletes the chart, and the chart its series and axes.
    QGraphicsScene scene;
    scene.addItem(chart); // the scene owns the chart
    chart->setGeometry(QRectF(QPointF(0, 0), size));
    scene.setSceneRect(QRectF(QPointF(0, 0), size));
    scene.render(&p, target, scene.sceneRect(), Qt::IgnoreAspectRatio);
}

} // namespace

// Measured with the device's metrics, so the width is in device pixels. The size scales by
// width/needed less 3%, at least 0.6. For example, 10 pt needing 120 in 100 gives 10 × max(0.6,
// 0.808) ≈ 8.08 pt, and needing 300 in 100 gives 6 pt. A width of zero or less leaves the size as
// it is.
QFont fittedFont(const TextStyle& style, const QString& text, double width, QPaintDevice* device) {
    QFont f = fontFor(style);
    const double needed = QFontMetricsF(f, device).horizontalAdvance(text);
    if (needed > width && width > 0) {
        // A little under the exact ratio: advances do not scale quite linearly with the size.
        const double size = style.size * qMax(MinTextScale, width / needed * 0.97);
        f.setPointSizeF(size);
    }
    return f;
}

// The paper is given as printed. If it is wider than tall, it is transposed and Landscape is set,
// so 297 × 210 becomes a 210 × 297 page in landscape. ExactMatch keeps the exact size instead of
// snapping to a standard paper.
QPageLayout pageLayout(const PageSetup& setup) {
    QSizeF size = setup.paper;
    auto orientation = QPageLayout::Portrait;
    if (size.width() > size.height()) {
        size.transpose();
        orientation = QPageLayout::Landscape;
    }
    return QPageLayout(QPageSize(size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch), orientation,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void paintPage(QPainter& p, const PreparedPage& page) {
    // Separate X and Y scales, because a device can have different DPI per axis; pen widths and
    // padding use X.
    const double dpmmX = p.device()->logicalDpiX() / MmPerInch;
    const double dpmmY = p.device()->logicalDpiY() / MmPerInch;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const PreparedItem& item : page.items) {
        const QRectF r(item.rect.x() * dpmmX, item.rect.y() * dpmmY, item.rect.width() * dpmmX,
                       item.rect.height() * dpmmY);
        switch (item.kind) {
        case PreparedItem::Kind::Text:
            paintText(p, item, r, dpmmX);
            break;
        case PreparedItem::Kind::Line:
            p.setPen(QPen(item.style.frame.color, qMax(item.style.frame.width * dpmmX, 1.0)));
            // A line runs corner to corner of its box, so a zero-height box gives a horizontal
            // line.
            p.drawLine(r.topLeft(), r.bottomRight());
            break;
        case PreparedItem::Kind::Rect: {
            if (item.style.fill.isValid())
                p.fillRect(r, item.style.fill);
            // A rectangle is always framed on all four sides, whatever the frame's own side flags
            // say.
            Frame all = item.style.frame;
            all.left = all.top = all.right = all.bottom = true;
            paintFrame(p, r, all, dpmmX);
            break;
        }
        case PreparedItem::Kind::Chart:
            paintChart(p, item, r);
            break;
        }
    }
    p.restore();
}

bool print(QPrinter& printer, const ReportPages& pages, const Progress& progress) {
    const int count = pages.count();
    // With no pages it returns success without touching the printer.
    if (count == 0)
        return true;
    PreparedPage page = pages.page(0);
    printer.setFullPage(true);
    printer.setPageLayout(pageLayout(page.setup));
    int from = 1, to = count;
    // A PageRange with fromPage 0 counts as no range; a toPage of 0 or past the end falls back to
    // the count. For example, 10 pages with range 3..20 print pages 3..10.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = qMax(1, printer.fromPage());
        to = qMin(to, printer.toPage() > 0 ? printer.toPage() : to);
    }
    QPainter p(&printer);
    for (int i = from; i <= to; ++i) {
        // done counts the pages of the range already drawn: range 3..5 gives the calls (0,3),
        // (1,3) and (2,3). On a stop the print job is aborted.
        if (progress && !progress(i - from, to - from + 1)) {
            printer.abort();
            return false;
        }
        if (i > from)
            printer.newPage();
        // Page index 0 was fetched above for the paper, so a range from 1 reuses it; range 3..5
        // fetches indexes 2, 3 and 4.
        if (i > 1)
            page = pages.page(i - 1);
        paintPage(p, page);
    }
    return true;
}

bool writePdf(const ReportPages& pages, const QString& path, const QString& title, QString* error, QString* detail,
              const Progress& progress) {
    // Written beside the target and renamed over it when whole: a full disk or a failure keeps the old file.
    QSaveFile file(path);
    // Fills error, and detail if given, from FileErrors, then cancels the save so that nothing
    // replaces path.
    const auto fail = [&] {
        const DbError e = FileErrors::cannotSave(path, file);
        *error = e.message();
        if (detail)
            *detail = e.detail();
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail();
    const int count = pages.count();
    {
        QPdfWriter pdf(&file);
        pdf.setTitle(title);
        pdf.setCreator(QStringLiteral("Zorvane"));
        // Items are scaled by this resolution through paintPage's logical DPI, so 1 mm is about
        // 23.6 dots.
        pdf.setResolution(600);
        pdf.setPageLayout(pageLayout(count == 0 ? PageSetup() : pages.page(0).setup));
        QPainter p(&pdf);
        for (int i = 0; i < count; ++i) {
            // A stop ends the painter and clears error and detail, so the caller shows no message.
            if (progress && !progress(i, count)) {
                p.end();
                error->clear();
                if (detail)
                    detail->clear();
                file.cancelWriting(); // the temporary file goes, the old one was never touched
                return false;
            }
            if (i > 0)
                pdf.newPage();
            paintPage(p, pages.page(i));
        }
    }
    // A write error seen on the device, or a failed rename on commit, reports through fail, which
    // leaves the old file.
    if (file.error() != QFileDevice::NoError || !file.commit())
        return fail();
    return true;
}

} // namespace ReportRenderer
