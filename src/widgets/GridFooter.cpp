/*
 * Draws the one-row footer of a DataGrid and makes it readable by screen readers. paintEvent walks
 * the model's columns. For each column it asks cellRect where the cell lies, taken from the
 * horizontal header, and draws the grid's footerText there: red when the column asks for it,
 * right-aligned for sums. Building the first GridFooter installs an accessibility factory. That
 * factory wraps every GridFooter so its value is spokenText, built from the same footer texts at
 * the moment a reader asks.
 */
#include "GridFooter.h"

#include "DataGrid.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHeaderView>
#include <QPainter>

namespace {

// A screen reader hears the footer as "合计" and, as its value, each shown column's title with its footer text
// ("支出金额（元） ￥93.50 "), read when asked, so a sum is never stale.
class GridFooterAccessible : public QAccessibleWidget {
public:
    explicit GridFooterAccessible(GridFooter* footer) : QAccessibleWidget(footer, QAccessible::StatusBar) {}
    QString text(QAccessible::Text t) const override {
        // An accessible name set on the footer from outside takes precedence over the default
        // label.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return QStringLiteral("合计");
        if (t == QAccessible::Value || t == QAccessible::Description)
            return static_cast<const GridFooter*>(widget())->spokenText();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* gridFooterAccessible(const QString& className, QObject* object) {
    // Qt offers every accessible object to each installed factory; returning null for anything
    // that is not a GridFooter widget leaves it to the other factories and Qt's defaults.
    if (className == QLatin1String("GridFooter") && object && object->isWidgetType())
        return new GridFooterAccessible(static_cast<GridFooter*>(object));
    return nullptr;
}

} // namespace

QString GridFooter::spokenText() const {
    QStringList parts;
    for (int c = 0; c < m_grid->model()->columnCount(); ++c) {
        // Hidden columns and blank footer texts are skipped, so the joined text never has empty
        // parts between separators.
        if (m_grid->horizontalHeader()->isSectionHidden(c))
            continue;
        const QString text = m_grid->footerText(c).trimmed();
        if (text.isEmpty())
            continue;
        const QString title = m_grid->column(c).title;
        parts << (title.isEmpty() ? text : title + QLatin1Char(' ') + text);
    }
    return parts.join(QStringLiteral("；"));
}

GridFooter::GridFooter(DataGrid* grid) : QWidget(grid), m_grid(grid) {
    // A static initializer runs once per process, so the factory is installed with the first
    // footer only, however many grids are built.
    static const bool installed = (QAccessible::installFactory(gridFooterAccessible), true);
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("footer"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

QRect GridFooter::cellRect(int column) const {
    const QHeaderView* header = m_grid->horizontalHeader();
    if (header->isSectionHidden(column))
        return {};
    // The footer starts where the viewport starts, so header positions carry over unchanged.
    const int x = header->sectionViewportPosition(column);
    const QRect r(x, 0, header->sectionSize(column), height());
    // A section scrolled wholly outside the footer gives an empty rect, which paintEvent skips
    // before drawing anything for it.
    return r.intersects(rect()) ? r : QRect();
}

void GridFooter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(0, 0, width(), 0);
    for (int c = 0; c < m_grid->model()->columnCount(); ++c) {
        const QRect r = cellRect(c);
        if (r.isEmpty())
            continue;
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(r.right(), 0, r.right(), height());
        const QString text = m_grid->footerText(c);
        if (text.isEmpty())
            continue;
        const GridColumn& col = m_grid->column(c);
        p.setPen(col.redText ? QColor(Qt::red) : palette().color(QPalette::ButtonText));
        const Qt::Alignment align = col.footerSum ? Qt::AlignRight : Qt::AlignLeft;
        // The 3-pixel insets keep the text clear of the separator line drawn at each cell's right
        // edge.
        p.drawText(r.adjusted(3, 1, -3, 0), align | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
}
