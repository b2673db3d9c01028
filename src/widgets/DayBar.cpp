/*
 * Draws a narrow vertical bar filled from the bottom by a percentage, with an optional number
 * written bottom to top, and presents it to screen readers as a progress bar they can read but not
 * set, ranging from 0 to 100. The accessible wrapper reads the position and text from the widget
 * each time it is asked. setPosition repaints and, when accessibility is active, sends a value
 * change event. The first DayBar constructed installs the accessibility factory for all of them.
 */
#include "DayBar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <algorithm>

namespace {

// What a screen reader hears of a day bar: its day as the name (set by the window), its share as the value.
class DayBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit DayBarAccessible(DayBar* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    // The value interface is handed out so that screen readers can query the bar's value.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface*>(this)
                                                   : QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return bar()->toolTip().isEmpty() ? bar()->text() + QStringLiteral("%") : bar()->toolTip();
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return bar()->position(); }
    void setCurrentValue(const QVariant&) override {} // shown, never set by the user
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    DayBar* bar() const { return static_cast<DayBar*>(widget()); }
};

QAccessibleInterface* dayBarAccessible(const QString& className, QObject* object) {
    // Matched by class name; any other object gets nullptr, so other factories or the default
    // wrapper handle it.
    if (className == QLatin1String("DayBar") && object && object->isWidgetType())
        return new DayBarAccessible(static_cast<DayBar*>(object));
    return nullptr;
}

} // namespace

DayBar::DayBar(QWidget* parent) : QWidget(parent) {
    // A function-local static is initialised once, so the factory is installed only on the first
    // construction.
    static const bool installed = (QAccessible::installFactory(dayBarAccessible), true);
    Q_UNUSED(installed);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void DayBar::setPosition(double position) {
    // An unchanged position neither repaints nor notifies screen readers.
    if (position == m_position)
        return;
    m_position = position;
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, m_position);
        QAccessible::updateAccessibility(&event);
    }
}

void DayBar::setShowText(bool show) {
    if (show == m_showText)
        return;
    m_showText = show;
    update();
}

QString DayBar::text() const {
    // Rounded to whole numbers: 7.8 shows as "8".
    return QString::number(m_position, 'f', 0);
}

QSize DayBar::sizeHint() const {
    return {22, 70};
}

QSize DayBar::minimumSizeHint() const {
    return {12, 40};
}

void DayBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    p.fillRect(rect(), QColor(0xf4, 0xf7, 0xfb));
    // Out-of-range positions are clamped: 150 fills the whole bar, -5 fills none of it.
    const double fraction = std::clamp(m_position, 0.0, 100.0) / 100.0;
    // At the default height of 70 the frame is 69 pixels high, so 50% gives int(34.5 + 0.5) = 35
    // filled pixels.
    const int filled = int(frame.height() * fraction + 0.5);
    if (filled > 0)
        p.fillRect(QRect(frame.left(), frame.bottom() - filled + 1, frame.width() + 1, filled),
                   QColor(0x8c, 0xbc, 0xea));
    p.setPen(QColor(0xa8, 0xb8, 0xcc));
    p.drawRect(frame);
    if (!m_showText)
        return;
    // Vertical text, reading bottom to top.
    p.save();
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(-90);
    QFont f = font();
    // One point smaller than the widget's font, but never below 7 points.
    f.setPointSizeF(std::max(7.0, f.pointSizeF() - 1));
    p.setFont(f);
    p.setPen(QColor(0x10, 0x22, 0x3a)); // dark on the light fill and on the empty part alike
    // After the turn about the centre, width and height swap roles, so the box is height wide and
    // width tall.
    const QRectF box(-height() / 2.0, -width() / 2.0, height(), width());
    p.drawText(box, Qt::AlignCenter, text());
    p.restore();
}
