/*
 * A line edit with a popup calculator, opened by the trailing arrow action, F4 or Alt+Down and
 * seeded with the edit's current amount. Clicked and typed keys all go through pressKey. It keeps
 * the number being typed in m_entry, the running result in m_acc and the waiting operator in m_op,
 * while m_fresh marks that the next digit starts a new number. The confirm key applies the pending
 * operation and, unless the result is an error, writes it into the edit and emits calculated.
 */
#include "CalcEdit.h"

#include "Format.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <cmath>

namespace {

QIcon arrowIcon() {
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::black);
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF({QPointF(2, 4), QPointF(10, 4), QPointF(6, 9)}));
    return QIcon(pm);
}

// The keys are listed in reading order, four per row. Key i goes to grid row 1+i/4, under the
// display, and column i%4. The last key, index 18, lands at row 5, column 2 and spans two columns.
const QStringList& keyRows() {
    static const QStringList keys = {"7", "8", "9", "/", "4", "5", "6", "*", "1",   "2",
                                     "3", "-", "0", ".", "=", "+", "C", "←", "确定"};
    return keys;
}

} // namespace

CalcEdit::CalcEdit(QWidget* parent) : QLineEdit(parent) {
    QAction* drop = addAction(arrowIcon(), QLineEdit::TrailingPosition);
    drop->setToolTip(QStringLiteral("计算器"));
    connect(drop, &QAction::triggered, this, &CalcEdit::showCalculator);
}

void CalcEdit::buildPopup() {
    // Parented to the edit so that the grid sees focus in the popup as focus still inside its editor.
    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setFrameShape(QFrame::Box);
    auto* grid = new QGridLayout(m_popup);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->setSpacing(2);
    m_display = new QLabel(m_popup);
    m_display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_display->setFrameShape(QFrame::Panel);
    m_display->setFrameShadow(QFrame::Sunken);
    grid->addWidget(m_display, 0, 0, 1, 4);
    const QStringList& keys = keyRows();
    for (int i = 0; i < keys.size(); ++i) {
        auto* b = new QToolButton(m_popup);
        b->setText(keys[i]);
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumSize(28, 24);
        const int span = keys[i] == QStringLiteral("确定") ? 2 : 1;
        grid->addWidget(b, 1 + i / 4, i % 4, 1, span);
        connect(b, &QToolButton::clicked, this, [this, k = keys[i]] { pressKey(k); });
    }
    // With this filter, keys typed while the popup has focus reach pressKey.
    m_popup->installEventFilter(this);
}

void CalcEdit::showCalculator() {
    if (!m_popup)
        buildPopup();
    const auto v = Format::parseAmount(text());
    // Text that Format::parseAmount cannot read starts the calculator at 0. The whole state is
    // reset each time the popup opens.
    m_entry = v ? numberText(*v) : QStringLiteral("0");
    m_acc = 0.0;
    m_op = QChar();
    m_fresh = true;
    m_error = false;
    showEntry();
    m_popup->adjustSize();
    m_popup->move(mapToGlobal(QPoint(0, height())));
    m_popup->show();
}

void CalcEdit::hideCalculator() {
    if (m_popup)
        m_popup->hide();
}

bool CalcEdit::calculatorVisible() const {
    return m_popup && m_popup->isVisible();
}

QString CalcEdit::numberText(double value) {
    return Format::general(Format::bankersRound(value, 10));
}

// With no operator waiting, the entry simply becomes m_acc. Example: 12, +, 3 leaves m_acc 12 and
// entry "3", giving 15. Dividing by zero, or any infinite result, sets m_error, resets m_acc to 0
// and shows the error text.
void CalcEdit::applyPending() {
    const double x = m_entry.toDouble();
    double r = x;
    if (m_op == QLatin1Char('+'))
        r = m_acc + x;
    else if (m_op == QLatin1Char('-'))
        r = m_acc - x;
    else if (m_op == QLatin1Char('*'))
        r = m_acc * x;
    else if (m_op == QLatin1Char('/'))
        r = x == 0.0 ? NAN : m_acc / x;
    m_op = QChar();
    m_error = !std::isfinite(r);
    m_acc = m_error ? 0.0 : r;
    m_entry = m_error ? QStringLiteral("错误") : numberText(r);
}

void CalcEdit::pressKey(const QString& key) {
    if (key.size() == 1 && (key[0].isDigit() || key[0] == QLatin1Char('.'))) {
        // After an operator, "=" or an error, a digit starts a new number. A point pressed first
        // starts it as "0".
        if (m_fresh || m_error)
            m_entry = key == QStringLiteral(".") ? QStringLiteral("0") : QString();
        m_fresh = m_error = false;
        // A second point is ignored, so "1.5" stays "1.5".
        if (key != QStringLiteral(".") || !m_entry.contains(QLatin1Char('.')))
            m_entry += key;
        // A leading zero is dropped unless a point follows it: "0" then "7" gives "7", while "0."
        // is kept.
        if (m_entry.size() > 1 && m_entry.startsWith(QLatin1Char('0')) && m_entry[1] != QLatin1Char('.'))
            m_entry.remove(0, 1);
    } else if (key == QStringLiteral("+") || key == QStringLiteral("-") || key == QStringLiteral("*") ||
               key == QStringLiteral("/")) {
        // An operator right after another only replaces it: 5, +, * leaves m_acc 5 with '*'
        // waiting. The first operator after opening has no m_op, so it moves the entry into m_acc.
        if (!m_fresh || m_op.isNull())
            applyPending();
        m_op = key[0];
        m_fresh = true;
    } else if (key == QStringLiteral("=")) {
        applyPending();
        m_fresh = true;
    } else if (key == QStringLiteral("C")) {
        m_entry = QStringLiteral("0");
        m_acc = 0.0;
        m_op = QChar();
        m_fresh = true;
        m_error = false;
    } else if (key == QStringLiteral("←")) {
        // A result or an error is not shortened, and chopping "-5" down to "-" resets the entry to
        // 0.
        if (!m_fresh && !m_error)
            m_entry.chop(1);
        if (m_entry.isEmpty() || m_entry == QStringLiteral("-"))
            m_entry = QStringLiteral("0");
    } else if (key == QStringLiteral("确定")) {
        // This returns before showEntry. On an error the edit keeps its old text, but the popup
        // still closes.
        applyPending();
        if (!m_error) {
            setText(m_entry);
            emit calculated(m_entry);
        }
        hideCalculator();
        setFocus();
        return;
    }
    showEntry();
}

void CalcEdit::showEntry() {
    if (m_display)
        m_display->setText(m_entry);
}

void CalcEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F4 || (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier))) {
        showCalculator();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

bool CalcEdit::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses aimed at the popup are handled here. Everything else goes to the line
    // edit's own filter.
    if (watched != m_popup || event->type() != QEvent::KeyPress)
        return QLineEdit::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        pressKey(QStringLiteral("确定"));
        return true;
    case Qt::Key_Escape:
        hideCalculator();
        setFocus();
        return true;
    case Qt::Key_Backspace:
        pressKey(QStringLiteral("←"));
        return true;
    case Qt::Key_Delete:
        pressKey(QStringLiteral("C"));
        return true;
    default:
        break;
    }
    const QString t = key->text();
    // Only single digits, the point and the operator signs are passed on. Every other key press in
    // the popup is consumed by the return below.
    if (t.size() == 1 && QStringLiteral("0123456789.+-*/=").contains(t))
        pressKey(t);
    return true;
}
