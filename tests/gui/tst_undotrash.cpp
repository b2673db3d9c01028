// The trash window and undo on the entry and query pages: records deleted and restored come back as they
// were, with the grids, footers and day bars; Ctrl+Z takes back saves, edits and deletes, and refuses what
// another copy changed.
#include "DataGrid.h"
#include "DayBar.h"
#include "GuiTestDb.h"
#include "Periods.h"
#include "TrashWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

namespace {

struct Fixture : GuiTestDb {
    Fixture() {
        // Five April records with every column filled, so that "equal" compares something on each.
        for (int d = 1; d <= 5; ++d)
            DM->ADOCon.exec("insert into expenses (datee, teller, leibie, item, moneye, beizhu, zffs) "
                            "values (:d, :t, '餐饮', '午餐', :m, :b, '现金')",
                            {{"d", QDate(2024, 4, d * 5)},
                             {"t", QString("张%1").arg(d)},
                             {"m", 12.5 * d},
                             {"b", QString("备注%1").arg(d)}});
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
    }
    static DataGrid* grid(const char* name) { return find<DataGrid>(name); }
    static void click(const char* button) { QTest::mouseClick(find<QAbstractButton>(button), Qt::LeftButton); }
    static QToolButton* undoButton(const char* name = "UndoButton1") { return find<QToolButton>(name); }
    static void pressUndo(QWidget* on) { QTest::keyClick(on, Qt::Key_Z, Qt::ControlModifier); }
    // The grid row of the record with this id.
    static int rowOf(qint64 id) {
        Dataset* ds = DM->ADOQ;
        for (int r = 0; r < ds->rowCount(); ++r)
            if (ds->valueAt(r, ds->fieldIndex("id")).toLongLong() == id)
                return r;
        return -1;
    }
    static void selectRows(DataGrid* g, const QList<int>& rows) {
        for (int i = 0; i < rows.size(); ++i)
            QTest::mouseClick(g->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                              QPoint(g->columnViewportPosition(2) + 5, g->rowViewportPosition(rows[i]) + 5));
    }
    static QList<QVariantList> records() {
        QList<QVariantList> rows;
        Statement st = DM->ADOCon.prepareNative("select * from expenses order by id");
        while (st.step()) {
            QVariantList row;
            for (int c = 0; c < st.columnCount(); ++c)
                row << st.value(c);
            rows << row;
        }
        return rows;
    }
    // What the page shows of the records: the grid's footer and the day bars with their hints.
    static QStringList shown() {
        QStringList out;
        DataGrid* g = grid("DBGridEh1");
        out << QString::number(g->model()->rowCount()) << g->footerText(7);
        for (int bar = 1; bar <= 32; ++bar) {
            auto* b = find<DayBar>(QString("cxProgressBar%1").arg(bar).toLatin1().constData());
            out << QString::number(b->position()) + " " + b->toolTip();
        }
        return out;
    }
};

} // namespace

class TestUndoTrash : public QObject {
    Q_OBJECT
private slots:
    void init() {
        installMsgBoxTestHook();
        Periods::setTodayForTesting([] { return QDate(2024, 4, 30); });
    }
    void cleanup() { Periods::setTodayForTesting({}); }
    void deleteThreeThenRestoreFromTrash();
    void emptyingIsForTheAdministrator();
    void undoSaveEditDeleteByKeyboard();
    void pendingEditGoesFirst();
    void undoRefusedAfterAnotherCopysChange();
};

void TestUndoTrash::deleteThreeThenRestoreFromTrash() {
    Fixture f;
    const auto before = f.records();
    const QStringList page = f.shown();
    DataGrid* g = f.grid("DBGridEh1");
    f.selectRows(g, {0, 2, 4});
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    f.click("SpeedButton2");
    QCOMPARE(f.count("expenses"), 2);
    QCOMPARE(g->footerText(7), QString("￥75.00 "));

    f.click("dxNavBar1Item11");
    auto* trash = Form1->findChild<TrashWindow*>("TrashWindow");
    QVERIFY(trash && trash->isVisible());
    QCOMPARE(trash->windowTitle(), QString("回收站"));
    DataGrid* list = trash->TrashGrid;
    QCOMPARE(list->model()->rowCount(), 3);
    // Newest first: the last of the three deleted leads; each names its kind and the account (none logged in).
    QCOMPARE(list->model()->index(0, list->columnOfField("teller")).data().toString(), QString("张5"));
    QCOMPARE(list->model()->index(0, list->columnOfField("sourcename")).data().toString(), QString("支出"));
    QCOMPARE(list->model()->index(0, list->columnOfField("account")).data().toString(), QString("（未登录）"));
    QVERIFY(trash->TrashNote->text().startsWith("回收站里有 3 条。"));

    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("TrashRestore"); // nothing selected: the hint
    QCOMPARE(f.count("expenses"), 2);
    f.selectRows(list, {0, 1, 2});
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::mouseClick(trash->TrashRestore, Qt::LeftButton);
    QCOMPARE(MsgBox::shown().last().text, QString("已恢复 3 条。"));
    QCOMPARE(f.records(), before);
    QCOMPARE(f.shown(), page);
    QCOMPARE(list->model()->rowCount(), 0);
    QVERIFY(!trash->TrashRestore->isEnabled());
    // The delete is undone by the restore: nothing is left to take back.
    QVERIFY(!f.undoButton()->isEnabled());
}

void TestUndoTrash::emptyingIsForTheAdministrator() {
    Fixture f;
    DM->ADOQ->moveTo(0);
    DM->ADOQ->removeRows({0, 1});
    f.click("dxNavBar1Item11");
    auto* trash = Form1->findChild<TrashWindow*>("TrashWindow");
    QVERIFY(!trash->TrashEmpty->isEnabled());
    QVERIFY(trash->TrashNote->text().contains("只有管理员可以清空回收站"));
    DM->accounts.loggedInUserId = Accounts::AdministratorId;
    f.click("dxNavBar1Item11");
    QVERIFY(trash->TrashEmpty->isEnabled());
    MsgBox::queueAnswer(MsgBox::Answer::No);
    QTest::mouseClick(trash->TrashEmpty, Qt::LeftButton);
    QCOMPARE(MsgBox::shown().last().icon, MsgBox::Icon::Question);
    QVERIFY(MsgBox::shown().last().text.contains("2 条将被永久删除"));
    QCOMPARE(f.count("trash"), 2);
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    QTest::mouseClick(trash->TrashEmpty, Qt::LeftButton);
    QCOMPARE(f.count("trash"), 0);
    QCOMPARE(trash->TrashGrid->model()->rowCount(), 0);
    QCOMPARE(f.count("expenses"), 3);
    QVERIFY(!DM->undoStack->canUndo()); // the delete it kept can no longer be taken back
}

// A new record typed and saved, an amount changed and saved, a record deleted: Ctrl+Z on the grid takes them
// back newest first, the button's tip naming each before it goes; the footer and the bars follow each step.
void TestUndoTrash::undoSaveEditDeleteByKeyboard() {
    Fixture f;
    QToolButton* undo = f.undoButton();
    QVERIFY(!undo->isEnabled());
    QCOMPARE(undo->text(), QString("撤销"));
    const auto original = f.records();
    const QStringList pageAtStart = f.shown();
    DataGrid* g = f.grid("DBGridEh1");

    f.click("SpeedButton1");
    f.giveItem(DM->ADOQ);
    f.typeInto(g, 5, 7, "30");
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton3");
    QCOMPARE(MsgBox::shown().last().text, QString("[ 支出录入 ] 数据修改或保存成功！"));
    QVERIFY2(undo->toolTip().startsWith("撤销（Ctrl+Z）：新增支出记录（") && undo->toolTip().contains("午饭 ￥30.00）"),
             qPrintable(undo->toolTip()));
    const QStringList afterSave = f.shown();

    f.typeInto(g, f.rowOf(2), 7, "99");
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton3");
    QCOMPARE(undo->toolTip(), QString("撤销（Ctrl+Z）：修改支出记录（2024-4-10 张2 午餐 ￥99.00）"));
    const QStringList afterEdit = f.shown();

    f.selectRows(g, {f.rowOf(1)});
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    f.click("SpeedButton2");
    QCOMPARE(undo->toolTip(), QString("撤销（Ctrl+Z）：删除支出记录（2024-4-5 张1 午餐 ￥12.50）"));
    QCOMPARE(f.find<QToolButton>("UndoButton2")->toolTip(), undo->toolTip());
    QCOMPARE(f.count("expenses"), 5);

    g->setFocus();
    f.pressUndo(g);
    QCOMPARE(f.count("expenses"), 6);
    QCOMPARE(f.shown(), afterEdit);
    f.pressUndo(g);
    QCOMPARE(DM->ADOCon.scalar("select moneye from expenses where id = 2").toDouble(), 25.0);
    QCOMPARE(f.shown(), afterSave);
    QCOMPARE(g->footerText(7), QString("￥217.50 "));
    f.pressUndo(g);
    QCOMPARE(f.records(), original);
    QCOMPARE(f.shown(), pageAtStart);
    QCOMPARE(f.count("trash"), 1); // the record taken back from its save waits there
    QVERIFY(!undo->isEnabled());
    QCOMPARE(undo->toolTip(), QString("没有可以撤销的保存或删除（Ctrl+Z）"));
    QCOMPARE(MsgBox::shown().size(), 3); // the two saves and the delete question: undo asks nothing
}

// A change typed but not saved is what Ctrl+Z takes back first, as Esc would; in a cell editor Ctrl+Z is the
// editor's own.
void TestUndoTrash::pendingEditGoesFirst() {
    Fixture f;
    DataGrid* g = f.grid("DBGridEh1");
    f.selectRows(g, {4});
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    f.click("SpeedButton2");
    f.typeInto(g, 0, 7, "1");
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    f.pressUndo(editor); // the editor's own undo
    QCOMPARE(f.count("expenses"), 4);
    editor->selectAll();
    QTest::keyClicks(editor, "1");
    QVERIFY(g->commitEditor());
    QCOMPARE(DM->ADOQ->state(), Dataset::State::Edit);
    QCOMPARE(f.undoButton()->toolTip(), QString("撤销（Ctrl+Z）：放弃这一行还没保存的修改"));
    f.pressUndo(g);
    QCOMPARE(DM->ADOQ->state(), Dataset::State::Browse);
    QCOMPARE(g->footerText(7), QString("￥125.00 "));
    QCOMPARE(f.count("expenses"), 4);
    f.pressUndo(g);
    QCOMPARE(f.count("expenses"), 5);
}

// On the query page: an edit saved there, then changed by another copy, cannot be taken back; the user is
// told, nothing changes, and the grids show the other copy's value.
void TestUndoTrash::undoRefusedAfterAnotherCopysChange() {
    Fixture f;
    QTest::mouseClick(f.find<QToolButton>("dxNavBar1Item5"), Qt::LeftButton);
    QTest::mouseClick(f.find<QCheckBox>("CheckBox1"), Qt::LeftButton);
    f.click("BitBtn10");
    DataGrid* g = f.grid("DBGridEh5");
    QCOMPARE(g->model()->rowCount(), 5);
    f.typeInto(g, 2, g->columnOfField("moneye"), "40");
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("SpeedButton5");
    QVERIFY(f.find<QToolButton>("UndoButton2")->toolTip().contains("修改支出记录"));
    {
        Connection other;
        f.openOther(other);
        other.exec("update expenses set moneye = 41 where id = 3");
    }
    const auto changed = f.records();
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    f.click("UndoButton2");
    QCOMPARE(MsgBox::shown().last().icon, MsgBox::Icon::Warning);
    QCOMPARE(MsgBox::shown().last().text,
             QString("无法撤销：这条记录已被其他程序修改或删除，无法撤销。\n没有改动任何数据。"));
    QCOMPARE(f.records(), changed);
    QCOMPARE(g->model()->index(2, g->columnOfField("moneye")).data().toString().trimmed(), QString("￥41.00"));
    QVERIFY(!f.find<QToolButton>("UndoButton2")->isEnabled());
}

QTEST_MAIN(TestUndoTrash)
#include "tst_undotrash.moc"
