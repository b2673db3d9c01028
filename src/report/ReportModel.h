#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>

// The layout a template describes. Lengths are millimetres, font sizes points.

struct PageSetup {
    QSizeF paper{210, 297}; // as printed: width and height after the orientation is applied
    double left = 10, top = 10, right = 10, bottom = 10;
    bool landscape = false;

    double bodyWidth() const { return paper.width() - left - right; }
};

struct Frame {
    bool left = false, top = false, right = false, bottom = false;
    QColor color = Qt::black;
    double width = 0.2;

    bool any() const { return left || top || right || bottom; }
};

struct TextStyle {
    QString family = QStringLiteral("Sans Serif");
    double size = 10;
    bool bold = false;
    bool italic = false;
    QColor color = Qt::black;
    QColor fill; // invalid: transparent
    Frame frame;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool wordWrap = false;
};

// One cross-tab dimension: the field whose distinct values become rows or columns.
struct CrossTabDimension {
    QString field;
    QString caption;  // heading of a row dimension's column
    QString subtotal; // caption of the sub-total after each value; empty for none
    QString format;
    double size = 0; // width of a row dimension's column, or of each column of a column dimension; 0: default
};

// A cell field: summed per row and column, shown on its own line when there are several.
struct CrossTabCell {
    QString field;
    QString label;
    QString format;
    QColor fill, labelFill, totalFill, totalLabelFill;
    bool redNegative = false;
};

struct CrossTabDef {
    QList<CrossTabDimension> rows, columns;
    QList<CrossTabCell> cells;
    QString corner;         // heading over the row headings
    QString columnsCaption; // heading over every data column
    QString rowTotal;       // caption of the grand total rows; empty for none
    QString columnTotal;    // caption of the grand total column; empty for none
    double cellWidth = 25, cellHeight = 6, headerHeight = 6, labelWidth = 15, rowHeaderWidth = 25;
    QColor headerFill, border = Qt::black;
    TextStyle style; // font of every cell
};

struct ChartDef {
    enum class Type { Pie, Bar };
    Type type = Type::Pie;
    QString category; // the field whose values name the slices or bars
    QString value;    // the field summed per category
    QString title;
};

struct ReportObject {
    enum class Kind { Text, Line, Rect, CrossTab, Chart };
    Kind kind = Kind::Text;
    QString name;
    QRectF rect; // relative to its band
    QString text;
    TextStyle style;
    QString format;           // applied to numbers and dates that have no format of their own
    bool redNegative = false; // the text turns red when its first number is below zero
    std::shared_ptr<CrossTabDef> crossTab;
    std::shared_ptr<ChartDef> chart;
};

struct Band {
    bool present = false;
    bool printWhenEmpty = true; // false: left out when the report has no records (totals of nothing)
    double height = 0;
    QList<ReportObject> objects;
};

// A group on a field: a header before and a footer after every run of equal values.
struct GroupDef {
    QString field;
    bool sort = true; // records are ordered by the field first (stable); false keeps the data order
    Band header, footer;
};

struct ReportTemplate {
    QString name;
    QString dataset = QStringLiteral("frxDBDataset1");
    PageSetup page;
    Band title, pageHeader, detail, noData, summary, pageFooter;
    QList<GroupDef> groups; // outermost first

    // Every band, for walks over all objects.
    QList<Band*> bands();
    QList<const Band*> bands() const;
};
