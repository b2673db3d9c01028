/*
 * Turns report template XML into a ReportTemplate by walking a QXmlStreamReader one start element
 * at a time. run checks the root and dispatches each child to readPage, readBand or readGroup.
 * readBand reads each child as an object through readObject, which reads its style and then its
 * chart or crosstab body. The attribute helpers fall back to defaults when an attribute is absent
 * and reject bad values by throwing ReadError with the current line number. read catches that
 * error, so no half-built template ever reaches the caller.
 */
#include "TemplateReader.h"

#include "ReportFormat.h"

#include <QXmlStreamReader>
#include <cmath>

namespace TemplateReader {

namespace {

// The only exception thrown here. It carries the message from any depth of the recursion straight
// to read.
struct ReadError {
    QString message;
};

class Reader {
public:
    explicit Reader(const QByteArray& xml) : m_xml(xml) {}

    // The document must start with a report element. Any other first element, or no element at
    // all, fails at once.
    void run(ReportTemplate& t) {
        if (!m_xml.readNextStartElement())
            fail(QStringLiteral("没有内容"));
        if (m_xml.name() != QLatin1String("report"))
            fail(QStringLiteral("根元素应为 <report>"));
        t.name = attr("name");
        // Without the attribute, t.dataset keeps the value ReportTemplate starts with.
        if (has("dataset"))
            t.dataset = attr("dataset");
        // This returns false at the end tag of report and also on a parse error, so the loop end
        // alone cannot tell the two apart.
        while (m_xml.readNextStartElement()) {
            const auto n = m_xml.name();
            if (n == QLatin1String("page"))
                readPage(t.page);
            else if (n == QLatin1String("title"))
                readBand(t.title);
            else if (n == QLatin1String("pageHeader"))
                readBand(t.pageHeader);
            else if (n == QLatin1String("noData"))
                readBand(t.noData);
            else if (n == QLatin1String("summary"))
                readBand(t.summary);
            else if (n == QLatin1String("pageFooter"))
                readBand(t.pageFooter);
            else if (n == QLatin1String("detail"))
                readBand(t.detail);
            else if (n == QLatin1String("group"))
                readGroup(t);
            else
                unknown();
        }
        // A malformed document stops the loop early with an error set. Without this check it would
        // read as a shorter template.
        if (m_xml.hasError())
            fail(m_xml.errorString());
    }

private:
    // Marked noreturn so that helpers such as flag and readPage can end on a failure without a
    // return value.
    [[noreturn]] void fail(const QString& why) {
        throw ReadError{QStringLiteral("第 %1 行：%2").arg(m_xml.lineNumber()).arg(why)};
    }
    [[noreturn]] void unknown() { fail(QStringLiteral("无法识别的元素 <%1>").arg(m_xml.name())); }

    bool has(const char* name) const { return m_xml.attributes().hasAttribute(QLatin1String(name)); }
    // The fallback applies only when the attribute is absent. A present but empty attribute comes
    // back as empty text.
    QString attr(const char* name, const QString& fallback = {}) const {
        return has(name) ? m_xml.attributes().value(QLatin1String(name)).toString() : fallback;
    }
    // Absent gives the fallback, which is not checked. Present text must be a finite number of at
    // least zero: "12.5" gives 12.5, while "-3", "abc" and "nan" fail.
    double number(const char* name, double fallback) {
        if (!has(name))
            return fallback;
        bool ok = false;
        const double v = attr(name).toDouble(&ok);
        // "nan" and "inf" read as numbers too; no length or size can be either.
        if (!ok || !std::isfinite(v) || v < 0)
            fail(QStringLiteral("属性 %1 的值“%2”不是有效的数值").arg(QLatin1String(name), attr(name)));
        return v;
    }
    // Case is ignored: "TRUE" and "1" are true, "False" and "0" are false, and anything else, such
    // as "yes", fails.
    bool flag(const char* name, bool fallback) {
        if (!has(name))
            return fallback;
        const QString v = attr(name).toLower();
        if (v == QLatin1String("true") || v == QLatin1String("1"))
            return true;
        if (v == QLatin1String("false") || v == QLatin1String("0"))
            return false;
        fail(QStringLiteral("属性 %1 的值“%2”应为 true 或 false").arg(QLatin1String(name), attr(name)));
    }
    // Any text QColor::fromString accepts is allowed, such as a colour name or #RRGGBB. Text it
    // rejects fails the read.
    QColor color(const char* name, const QColor& fallback) {
        if (!has(name))
            return fallback;
        const QColor c = QColor::fromString(attr(name));
        if (!c.isValid())
            fail(QStringLiteral("属性 %1 的值“%2”不是颜色").arg(QLatin1String(name), attr(name)));
        return c;
    }
    // The attribute text is checked by ReportFormat::isValidFormat. An absent attribute is checked
    // as empty text.
    QString format(const char* name) {
        const QString f = attr(name);
        if (!ReportFormat::isValidFormat(f))
            fail(QStringLiteral("无法识别的格式“%1”").arg(f));
        return f;
    }

    // Sizes are in millimetres, given by the standard paper sizes. A width or height attribute
    // takes precedence over paper. Example: paper="a4" with orientation="landscape" gives 210 by
    // 297, transposed to 297 by 210. The default 10 margins then need 20 < 297 and 20 < 210, which
    // passes.
    void readPage(PageSetup& page) {
        const QString paper = attr("paper", QStringLiteral("A4")).toUpper();
        QSizeF size;
        if (has("width") || has("height")) {
            // Giving only one of the two leaves the other at 0, which fails below.
            size = QSizeF(number("width", 0), number("height", 0));
            if (size.width() <= 0 || size.height() <= 0)
                fail(QStringLiteral("自定义纸张需要宽度和高度"));
        } else if (paper == QLatin1String("A3")) {
            size = QSizeF(297, 420);
        } else if (paper == QLatin1String("A4")) {
            size = QSizeF(210, 297);
        } else if (paper == QLatin1String("A5")) {
            size = QSizeF(148, 210);
        } else if (paper == QLatin1String("LETTER")) {
            size = QSizeF(215.9, 279.4);
        } else {
            fail(QStringLiteral("无法识别的纸张“%1”").arg(paper));
        }
        const QString orientation = attr("orientation", QStringLiteral("portrait"));
        if (orientation != QLatin1String("portrait") && orientation != QLatin1String("landscape"))
            fail(QStringLiteral("纸张方向应为 portrait 或 landscape"));
        page.landscape = orientation == QLatin1String("landscape");
        // The size is turned only when it is narrower than tall, so a custom size that is already
        // wide stays as given.
        if (page.landscape && size.width() < size.height())
            size.transpose();
        page.paper = size;
        page.left = number("left", 10);
        page.top = number("top", 10);
        page.right = number("right", 10);
        page.bottom = number("bottom", 10);
        if (page.left + page.right >= size.width() || page.top + page.bottom >= size.height())
            fail(QStringLiteral("页边距超出了纸张"));
        // The page element's content is not read. Skipping it moves the reader past its end tag.
        m_xml.skipCurrentElement();
    }

    // The group is appended before its children are read, so t.groups lists the outer group before
    // the groups nested in it. The band is reached through index rather than a reference held
    // across the loop because a nested readGroup appends to the same list. A detail element inside
    // a group fills the template's single detail band.
    void readGroup(ReportTemplate& t) {
        GroupDef g;
        g.field = attr("field");
        if (g.field.isEmpty())
            fail(QStringLiteral("<group> 需要 field 属性"));
        g.sort = flag("sort", true);
        const qsizetype index = t.groups.size();
        t.groups.append(g);
        while (m_xml.readNextStartElement()) {
            const auto n = m_xml.name();
            if (n == QLatin1String("header"))
                readBand(t.groups[index].header);
            else if (n == QLatin1String("footer"))
                readBand(t.groups[index].footer);
            else if (n == QLatin1String("group"))
                readGroup(t);
            else if (n == QLatin1String("detail"))
                readBand(t.detail);
            else
                unknown();
        }
    }

    // Every child element is read as an object, and the loop ends at the band's end tag. A band
    // read twice keeps its earlier objects and gets new height and flags.
    void readBand(Band& band) {
        band.present = true;
        band.height = number("height", 0);
        band.printWhenEmpty = flag("printWhenEmpty", true);
        while (m_xml.readNextStartElement())
            band.objects.append(readObject());
    }

    // Each attribute falls back to the value s already holds, so only the attributes present
    // change the style.
    void readStyle(TextStyle& s) {
        s.family = attr("font", s.family);
        s.size = number("size", s.size);
        if (s.size <= 0)
            fail(QStringLiteral("字号应大于 0"));
        s.bold = flag("bold", s.bold);
        s.italic = flag("italic", s.italic);
        s.color = color("color", s.color);
        s.fill = color("fill", s.fill);
        s.wordWrap = flag("wrap", s.wordWrap);
        // When present, frame replaces all four sides. Example: "left,top" sets left and top and
        // clears right and bottom, and "all" sets every side.
        if (has("frame")) {
            const QString f = attr("frame");
            const bool all = f == QLatin1String("all");
            s.frame.left = all || f.contains(QLatin1String("left"));
            s.frame.top = all || f.contains(QLatin1String("top"));
            s.frame.right = all || f.contains(QLatin1String("right"));
            s.frame.bottom = all || f.contains(QLatin1String("bottom"));
        }
        s.frame.color = color("frameColor", s.frame.color);
        s.frame.width = number("frameWidth", s.frame.width);
        // The alignment is split so that align changes only the horizontal part and valign only
        // the vertical part.
        Qt::Alignment h = s.align & Qt::AlignHorizontal_Mask, v = s.align & Qt::AlignVertical_Mask;
        const QString a = attr("align");
        if (a == QLatin1String("center"))
            h = Qt::AlignHCenter;
        else if (a == QLatin1String("right"))
            h = Qt::AlignRight;
        else if (a == QLatin1String("left"))
            h = Qt::AlignLeft;
        else if (!a.isEmpty())
            fail(QStringLiteral("align 应为 left、center 或 right"));
        const QString va = attr("valign");
        if (va == QLatin1String("top"))
            v = Qt::AlignTop;
        else if (va == QLatin1String("bottom"))
            v = Qt::AlignBottom;
        else if (va == QLatin1String("center"))
            v = Qt::AlignVCenter;
        else if (!va.isEmpty())
            fail(QStringLiteral("valign 应为 top、center 或 bottom"));
        s.align = h | v;
    }

    // An unknown element name fails here, before any attribute is read. The common attributes are
    // read for every kind, then the kind decides how the body is read.
    ReportObject readObject() {
        ReportObject o;
        const auto n = m_xml.name();
        if (n == QLatin1String("text"))
            o.kind = ReportObject::Kind::Text;
        else if (n == QLatin1String("line"))
            o.kind = ReportObject::Kind::Line;
        else if (n == QLatin1String("rect"))
            o.kind = ReportObject::Kind::Rect;
        else if (n == QLatin1String("crosstab"))
            o.kind = ReportObject::Kind::CrossTab;
        else if (n == QLatin1String("chart"))
            o.kind = ReportObject::Kind::Chart;
        else
            unknown();
        o.name = attr("name");
        o.rect = QRectF(number("left", 0), number("top", 0), number("width", 0), number("height", 0));
        // The style is read before the crosstab body, because readCrossTab copies o.style into its
        // own definition.
        readStyle(o.style);
        o.format = format("format");
        o.redNegative = flag("redNegative", false);
        if (o.kind == ReportObject::Kind::CrossTab) {
            readCrossTab(o);
        } else if (o.kind == ReportObject::Kind::Chart) {
            readChart(o);
        } else if (o.kind == ReportObject::Kind::Text) {
            // Text must be plain content. A nested element ends the read with an error, which the
            // next line turns into a failure.
            o.text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (m_xml.hasError())
                fail(m_xml.errorString());
        } else {
            // A line or a rect has no body to read, so its content is skipped up to the end tag.
            m_xml.skipCurrentElement();
        }
        return o;
    }

    // Without a type attribute the chart is a pie. Only "bar" sets the type; "pie" leaves it at
    // ChartDef's own value.
    void readChart(ReportObject& o) {
        auto c = std::make_shared<ChartDef>();
        const QString type = attr("type", QStringLiteral("pie"));
        if (type == QLatin1String("bar"))
            c->type = ChartDef::Type::Bar;
        else if (type != QLatin1String("pie"))
            fail(QStringLiteral("图表类型应为 pie 或 bar"));
        c->category = attr("category");
        c->value = attr("value");
        c->title = attr("title");
        if (c->category.isEmpty() || c->value.isEmpty())
            fail(QStringLiteral("<chart> 需要 category 和 value 属性"));
        o.chart = std::move(c);
        // The chart is described only by attributes, so its content is skipped.
        m_xml.skipCurrentElement();
    }

    void readCrossTab(ReportObject& o) {
        auto c = std::make_shared<CrossTabDef>();
        c->style = o.style;
        c->corner = attr("corner");
        c->columnsCaption = attr("columnsCaption");
        c->rowTotal = attr("rowTotal");
        c->columnTotal = attr("columnTotal");
        // Each size falls back to the value CrossTabDef starts with.
        c->cellWidth = number("cellWidth", c->cellWidth);
        c->cellHeight = number("cellHeight", c->cellHeight);
        // The header height falls back to the cell height just read: cellHeight="8" with no
        // headerHeight gives a header height of 8.
        c->headerHeight = number("headerHeight", c->cellHeight);
        c->labelWidth = number("labelWidth", c->labelWidth);
        c->rowHeaderWidth = number("rowHeaderWidth", c->rowHeaderWidth);
        c->headerFill = color("headerFill", c->headerFill);
        c->border = color("border", c->border);
        if (c->cellWidth <= 0 || c->cellHeight <= 0 || c->headerHeight <= 0)
            fail(QStringLiteral("交叉表的单元格尺寸应大于 0"));
        // Each child is row, column or cell, and only its attributes are read. skipCurrentElement
        // then consumes its content and end tag before the next one.
        while (m_xml.readNextStartElement()) {
            const auto n = m_xml.name();
            if (n == QLatin1String("row") || n == QLatin1String("column")) {
                CrossTabDimension d;
                d.field = attr("field");
                d.caption = attr("caption");
                d.subtotal = attr("subtotal");
                d.format = format("format");
                d.size = number("width", 0);
                if (d.field.isEmpty())
                    fail(QStringLiteral("<%1> 需要 field 属性").arg(n));
                (n == QLatin1String("row") ? c->rows : c->columns).append(d);
            } else if (n == QLatin1String("cell")) {
                CrossTabCell cell;
                cell.field = attr("field");
                cell.label = attr("label");
                cell.format = format("format");
                cell.fill = color("fill", QColor());
                // The fills fall back in a chain. labelFill falls back to the crosstab's
                // headerFill, totalFill to this cell's fill, and totalLabelFill to this cell's
                // labelFill.
                cell.labelFill = color("labelFill", c->headerFill);
                cell.totalFill = color("totalFill", cell.fill);
                cell.totalLabelFill = color("totalLabelFill", cell.labelFill);
                cell.redNegative = flag("redNegative", false);
                if (cell.field.isEmpty())
                    fail(QStringLiteral("<cell> 需要 field 属性"));
                c->cells.append(cell);
            } else {
                unknown();
            }
            m_xml.skipCurrentElement();
        }
        // A crosstab needs at least one row, one column and one cell. The dimensions are checked
        // only after all children are read.
        if (c->rows.isEmpty() || c->columns.isEmpty() || c->cells.isEmpty())
            fail(QStringLiteral("交叉表需要至少一个行字段、一个列字段和一个单元格字段"));
        o.crossTab = std::move(c);
    }

    QXmlStreamReader m_xml;
};

} // namespace

// out is assigned only after the whole document has been read, so a failed read leaves it as it
// was. error may be null when the caller needs no reason.
bool read(const QByteArray& xml, ReportTemplate& out, QString* error) {
    try {
        ReportTemplate t;
        Reader(xml).run(t);
        out = std::move(t);
        return true;
    } catch (const ReadError& e) {
        if (error)
            *error = e.message;
        return false;
    }
}

} // namespace TemplateReader
