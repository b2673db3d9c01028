#pragma once

#include <QKeyEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

// Keys typed while a save of the quick-entry window is under way (its checks, the post, the day bars, a
// message box closing, the window taking the focus back) are held, not delivered to whatever field has
// the focus meanwhile. When the record was stored they reach the field where the next record starts, in
// the order typed; when it was not, they are dropped, so they can neither land in another field nor close
// the message that says why. Keys addressed to a message box while it shows are left to it.
class TypeAhead : public QObject {
    Q_OBJECT
public:
    explicit TypeAhead(QWidget* window);
    ~TypeAhead() override;

    // Keys that arrived but were not handled yet are taken now: called before a message box appears, so
    // that keys typed before it cannot answer it.
    void takePending();
    // The save stored its record: held keys go to this field once the window has the focus again.
    void continueIn(QWidget* field) { m_next = field; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Key {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool autoRepeat;
    };
    bool holds(QObject* receiver) const;
    void finish();

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_next;
    QList<Key> m_keys;
    bool m_waiting = false; // the save is over; the window has not got the focus back yet
    bool m_finished = false;
};
