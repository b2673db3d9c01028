#pragma once

#include "Dataset.h"

#include <QObject>
#include <QStringList>
#include <deque>

class Connection;

// The saves and deletes of records made in this run, newest last, so that they can be taken back one step at a
// time. A step is one post or the deletes of one action together. Taking a step back checks that each record
// still holds what the step left there: when another copy of the program changed it meanwhile, nothing is
// changed and the step is given up. A record taken back from a save goes to the trash, as any delete does.
class UndoStack : public QObject {
    Q_OBJECT
public:
    static constexpr int Depth = 20;

    explicit UndoStack(Connection& con, QObject* parent = nullptr);

    // A step written by a dataset (see Dataset::changesWritten); the oldest goes beyond Depth.
    void record(const QList<Dataset::Change>& changes);
    bool canUndo() const { return !m_steps.empty(); }
    int size() const { return int(m_steps.size()); }
    // What the next undo takes back, as the user reads it ("删除 3 条支出记录"); empty when nothing.
    QString nextText() const;
    // The tables the next undo writes to.
    QStringList nextTables() const;
    // Takes back the newest step in one transaction; account is who did (for the trash). A step that cannot be
    // taken back any more (another copy changed its records) is dropped and a DbError says why; any other
    // failure keeps it for another try. Either way the file is as it was.
    void undo(const QString& account);
    void clear();
    // Trash rows restored or emptied by hand: the deletes they kept can no longer be taken back, so their steps
    // go (all steps holding a delete when ids is empty).
    void forgetTrashRows(const QList<qint64>& ids);

signals:
    void changed();

private:
    struct Step {
        QList<Dataset::Change> changes;
        QString text;
    };
    QString describe(const QList<Dataset::Change>& changes) const;
    void undoChange(const Dataset::Change& change, const QString& account);

    Connection& m_con;
    std::deque<Step> m_steps;
};
