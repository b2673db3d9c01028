#include "TypeAhead.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

namespace {

// Longest wait for the window to become active again after a save; then held keys are delivered anyway.
constexpr int RefocusWaitMs = 1000;

} // namespace

TypeAhead::TypeAhead(QWidget* window) : m_window(window) {
    qApp->installEventFilter(this);
}

// The save is over. When the window is not active yet (a message box just closed), keys keep being held
// until it is: the window system hands the focus back a moment later.
TypeAhead::~TypeAhead() {
    if (m_finished)
        return;
    qApp->removeEventFilter(this);
    if (m_waiting)
        return; // the window went before it had the focus again
    if (m_next && m_window && !m_window->isActiveWindow() && !QApplication::closingDown()) {
        auto* rest = new TypeAhead(m_window);
        rest->setParent(m_window);
        rest->m_next = m_next;
        rest->m_keys = std::move(m_keys);
        rest->m_waiting = true;
        QTimer::singleShot(RefocusWaitMs, rest, [rest] { rest->finish(); });
        return;
    }
    finish();
}

void TypeAhead::takePending() {
    QApplication::processEvents();
}

bool TypeAhead::holds(QObject* receiver) const {
    auto* w = qobject_cast<QWidget*>(receiver);
    if (!w || !m_window)
        return false;
    // The window's own fields, and a box that is closing (its keys come before the window is active again).
    return w->window() == m_window || !w->isVisible();
}

bool TypeAhead::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (m_waiting && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == m_window &&
            static_cast<QWidget*>(watched)->isVisible()) {
            // A key reaches the window itself: it has the focus again. The held keys go first, then this one,
            // to the field that has the focus by then.
            const auto* k = static_cast<QKeyEvent*>(event);
            QKeyEvent copy(k->type(), k->key(), k->modifiers(), k->text(), k->isAutoRepeat());
            finish();
            if (QWidget* target = QApplication::focusWidget())
                QApplication::sendEvent(target, &copy);
            return true;
        }
        if (holds(watched)) {
            const auto* k = static_cast<QKeyEvent*>(event);
            m_keys.append({event->type(), k->key(), k->modifiers(), k->text(), k->isAutoRepeat()});
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // No second save starts from a click while this one runs.
        return !m_waiting && holds(watched);
    case QEvent::WindowActivate:
        if (m_waiting && watched == m_window) {
            QTimer::singleShot(0, this, [this] { finish(); });
        }
        break;
    default:
        break;
    }
    return false;
}

void TypeAhead::finish() {
    if (m_finished)
        return;
    m_finished = true;
    qApp->removeEventFilter(this);
    const QList<Key> keys = std::exchange(m_keys, {});
    if (m_next && m_window && m_window->isVisible()) {
        m_next->setFocus(Qt::OtherFocusReason);
        // Typing replaces what the field holds from the record before.
        if (auto* edit = m_next->findChild<QLineEdit*>(); edit && edit->hasFocus())
            edit->selectAll();
        else if (auto* own = qobject_cast<QLineEdit*>(m_next.data()))
            own->selectAll();
        for (const Key& k : keys) {
            QWidget* target = QApplication::focusWidget();
            if (!target || target->window() != m_window)
                break; // the window lost the focus (a message box of a replayed save): the rest is dropped
            QKeyEvent e(k.type, k.key, k.modifiers, k.text, k.autoRepeat);
            QApplication::sendEvent(target, &e);
        }
    }
    if (m_waiting)
        deleteLater();
}
