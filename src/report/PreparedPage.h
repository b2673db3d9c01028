#pragma once

#include "ReportModel.h"

#include <QList>
#include <QRectF>
#include <QStringList>
#include <memory>

// A chart's figures, fixed when the report is prepared.
struct ChartData {
    ChartDef::Type type = ChartDef::Type::Pie;
    QString title;
    QStringList labels;
    QList<double> values;
};

// One thing placed on a prepared page, in millimetres from the paper's top left corner.
struct PreparedItem {
    enum class Kind { Text, Line, Rect, Chart };
    Kind kind = Kind::Text;
    QString name; // the template object it comes from
    QRectF rect;
    QString text;
    TextStyle style;
    std::shared_ptr<ChartData> chart;
};

struct PreparedPage {
    PageSetup setup;
    QList<PreparedItem> items;

    // The items of one template object, in placement order.
    QList<const PreparedItem*> itemsNamed(const QString& name) const;
    // The first item whose text equals the text given, or null.
    const PreparedItem* findText(const QString& text) const;
};
