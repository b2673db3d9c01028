// The report template reader on any bytes. A template it accepts holds only finite, non-negative lengths,
// positive font sizes, a page its margins fit, and formats the formatter can apply.
#include "FuzzCheck.h"
#include "ReportFormat.h"
#include "TemplateReader.h"

#include <QDate>
#include <cmath>

namespace {

// Fails the run unless the value is finite and at least zero, so NaN and infinities fail as well
// as negatives; the message names the field and gives its value.
void checkLength(double v, const char* what) {
    FUZZ_CHECK(std::isfinite(v) && v >= 0, QStringLiteral("%1 = %2").arg(QLatin1String(what)).arg(v));
}

void checkStyle(const TextStyle& s) {
    // A font size must be strictly above zero, while a frame width, like every other length, may
    // be zero.
    FUZZ_CHECK(std::isfinite(s.size) && s.size > 0, QString::number(s.size));
    checkLength(s.frame.width, "frame width");
}

void checkFormat(const QString& format) {
    // Passing the validity check is not enough: the format is then applied to a negative amount
    // with three decimals and to a date, so a format that passes the check but trips the formatter
    // on either kind still shows up.
    FUZZ_CHECK(ReportFormat::isValidFormat(format), format);
    ReportFormat::format(-1234.565, format);
    ReportFormat::format(QDate(2024, 3, 1), format);
}

void checkBand(const Band& band) {
    checkLength(band.height, "band height");
    for (const ReportObject& o : band.objects) {
        checkLength(o.rect.left(), "left");
        checkLength(o.rect.top(), "top");
        checkLength(o.rect.width(), "width");
        checkLength(o.rect.height(), "height");
        checkStyle(o.style);
        checkFormat(o.format);
        // Only an object that has a cross tab gets these checks.
        if (const auto& c = o.crossTab) {
            // Cell width, cell height and header height must be strictly positive, while the label
            // and row-header widths below may be zero.
            for (double v : {c->cellWidth, c->cellHeight, c->headerHeight})
                FUZZ_CHECK(std::isfinite(v) && v > 0, QString::number(v));
            checkLength(c->labelWidth, "label width");
            checkLength(c->rowHeaderWidth, "row header width");
            // A cross tab must have at least one row dimension, one column dimension and one cell.
            FUZZ_CHECK(!c->rows.isEmpty() && !c->columns.isEmpty() && !c->cells.isEmpty());
            // Joining the two lists runs the same size and format checks over every row and column
            // dimension.
            for (const auto& d : c->rows + c->columns) {
                checkLength(d.size, "dimension size");
                checkFormat(d.format);
            }
            for (const auto& cell : c->cells)
                checkFormat(cell.format);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReportTemplate t;
    QString error;
    // A rejected input must come with a message: a false return with an empty error fails the run.
    if (!TemplateReader::read(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), t, &error)) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    const PageSetup& p = t.page;
    for (double v : {p.paper.width(), p.paper.height()})
        FUZZ_CHECK(std::isfinite(v) && v > 0, QString::number(v));
    for (double v : {p.left, p.top, p.right, p.bottom})
        checkLength(v, "margin");
    // Each pair of opposite margins must be strictly less than the paper: for example, paper 210
    // wide with margins of 100 and 110 fails.
    FUZZ_CHECK(p.left + p.right < p.paper.width() && p.top + p.bottom < p.paper.height());
    for (const Band* b : {&t.title, &t.pageHeader, &t.detail, &t.noData, &t.summary, &t.pageFooter})
        checkBand(*b);
    // Each group must name a field, and its header and footer bands get the same checks as the six
    // fixed bands.
    for (const GroupDef& g : t.groups) {
        FUZZ_CHECK(!g.field.isEmpty());
        checkBand(g.header);
        checkBand(g.footer);
    }
    return 0;
}
