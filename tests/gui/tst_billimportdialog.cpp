// 导入账单…: the dialog over a generated bill (preview, rows left out and why, the counts), fixing a row's
// category teaching a rule that the other rows of its counterparty follow, a rule typed into the rules table,
// a CSV of another layout mapped by hand, unreadable rows, and the import from the navigation bar after which
// the entry grid shows the records.
#include "BillFixtures.h"
#include "BillImportDialog.h"
#include "BillRules.h"
#include "GuiTestDb.h"
#include "Periods.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

namespace {

QString writeBill(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
    return path;
}

// Chinese arrives from the input method as committed text.
void typeChinese(QWidget* w, const QString& text) {
    QInputMethodEvent e;
    e.setCommitString(text);
    QApplication::sendEvent(w, &e);
}

// Types into a table cell as a user does: the cell made current, F2, the text (from the input method), Enter.
void typeIntoCell(QTableWidget* t, int row, int column, const QString& text) {
    QApplication::setActiveWindow(t->window());
    QApplication::processEvents(); // the editor of a cell typed before is gone
    t->setFocus();
    t->setCurrentCell(row, column);
    QTest::keyClick(t, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(t->indexWidget(t->currentIndex()));
    QVERIFY(editor);
    editor->selectAll();
    typeChinese(editor, text);
    // The suggestions that opened as one typed are closed first, as Escape does.
    if (editor->completer() && editor->completer()->popup()->isVisible())
        QTest::keyClick(editor->completer()->popup(), Qt::Key_Escape);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the delegate commits a Return through the event queue
}

QString cell(QTableWidget* t, int row, int column) {
    return t->item(row, column) ? t->item(row, column)->text() : QString("<none>");
}

} // namespace

class TestBillImportDialog : public QObject {
    Q_OBJECT
private slots:
    void previewOfBill();
    void fixingARowTeachesARule();
    void ruleTypedIntoTable();
    void otherLayoutMappedByHand();
    void unreadableRowsAsked();
    void importFromNavigationBar();
    void fitsSmallScreen();

private:
    QTemporaryDir m_dir;
};

void TestBillImportDialog::previewOfBill() {
    GuiTestDb db;
    const QString path = writeBill(m_dir.filePath("wx.csv"),
                                   BillFixtures::utf8WithBom(BillFixtures::wechat(BillFixtures::generated(40))));
    BillImportDialog dlg(DM->ADOCon);
    QVERIFY(dlg.openFile(path));
    QCOMPARE(dlg.FormatLabel->text(), QString("微信支付账单（UTF-8），40 行"));
    QTableWidget* t = dlg.PreviewTable;
    QCOMPARE(t->rowCount(), 40);
    QCOMPARE(cell(t, 0, BillImportDialog::Line), QString("11"));
    QCOMPARE(cell(t, 0, BillImportDialog::Date), QString("2026-1-1"));
    QCOMPARE(cell(t, 0, BillImportDialog::Amount), QString("￥1.00 "));
    QCOMPARE(cell(t, 0, BillImportDialog::Counterparty), QString("美味餐厅"));
    QCOMPARE(t->item(0, BillImportDialog::Include)->checkState(), Qt::Checked);
    // A transfer out of the balance: unticked, not tickable, saying why.
    QCOMPARE(t->item(19, BillImportDialog::Include)->checkState(), Qt::Unchecked);
    QVERIFY(!(t->item(19, BillImportDialog::Include)->flags() & Qt::ItemIsUserCheckable));
    QCOMPARE(cell(t, 19, BillImportDialog::Reason), QString("非收入或支出：不计收支"));
    QCOMPARE(dlg.CountsLabel->text(), QString("共 40 行：将导入 38 条，跳过 2 条。"));
    QVERIFY(dlg.ImportButton->isEnabled());
    // Unticking a row counts at once.
    t->item(0, BillImportDialog::Include)->setCheckState(Qt::Unchecked);
    QCOMPARE(dlg.CountsLabel->text(), QString("共 40 行：将导入 37 条，跳过 3 条。"));
    for (QWidget* w : dlg.findChildren<QWidget*>())
        if ((qobject_cast<QComboBox*>(w) || qobject_cast<QPushButton*>(w) || qobject_cast<QTableWidget*>(w)) &&
            w->isVisibleTo(&dlg))
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
}

void TestBillImportDialog::fixingARowTeachesARule() {
    GuiTestDb db;
    GuiTestDb::addItem(true, "餐饮", "外食");
    const QString path =
        writeBill(m_dir.filePath("fix.csv"), BillFixtures::wechat(BillFixtures::generated(40)).toUtf8());
    BillImportDialog dlg(DM->ADOCon);
    dlg.show();
    QVERIFY(dlg.openFile(path));
    QTableWidget* t = dlg.PreviewTable;
    // Typing the item names its category too, and the rule learnt gives every 美味餐厅 row the same.
    typeIntoCell(t, 0, BillImportDialog::Item, "外食");
    QCOMPARE(cell(t, 0, BillImportDialog::Category), QString("餐饮"));
    QCOMPARE(cell(t, 12, BillImportDialog::Counterparty), QString("美味餐厅"));
    QCOMPARE(cell(t, 12, BillImportDialog::Item), QString("外食"));
    QCOMPARE(cell(t, 12, BillImportDialog::Reason), QString("按规则“美味餐厅”"));
    QCOMPARE(cell(t, 1, BillImportDialog::Item), QString(""));
    QCOMPARE(dlg.RulesTable->rowCount(), 1);
    QCOMPARE(cell(dlg.RulesTable, 0, 1), QString("美味餐厅"));
    QCOMPARE(BillRules::load(DM->ADOCon).value(0).item, QString("外食"));
}

void TestBillImportDialog::ruleTypedIntoTable() {
    GuiTestDb db;
    const QString path =
        writeBill(m_dir.filePath("rule.csv"), BillFixtures::wechat(BillFixtures::generated(40)).toUtf8());
    BillImportDialog dlg(DM->ADOCon);
    dlg.show();
    QVERIFY(dlg.openFile(path));
    QApplication::setActiveWindow(&dlg);
    QTest::mouseClick(dlg.AddRuleButton, Qt::LeftButton);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    typeChinese(editor, "便利");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    typeIntoCell(dlg.RulesTable, 0, 2, "日用");
    typeIntoCell(dlg.RulesTable, 0, 3, "零食");
    QCOMPARE(BillRules::load(DM->ADOCon).value(0).item, QString("零食"));
    QCOMPARE(cell(dlg.PreviewTable, 1, BillImportDialog::Counterparty), QString("便利店"));
    QCOMPARE(cell(dlg.PreviewTable, 1, BillImportDialog::Category), QString("日用"));
    QCOMPARE(cell(dlg.PreviewTable, 1, BillImportDialog::Item), QString("零食"));
    QCOMPARE(BillRules::load(DM->ADOCon).size(), 1);
    // Deleted: the rows go back to no category.
    dlg.RulesTable->setCurrentCell(0, 1);
    QTest::mouseClick(dlg.DeleteRuleButton, Qt::LeftButton);
    QCOMPARE(dlg.RulesTable->rowCount(), 0);
    QCOMPARE(cell(dlg.PreviewTable, 1, BillImportDialog::Category), QString(""));
}

void TestBillImportDialog::otherLayoutMappedByHand() {
    GuiTestDb db;
    const QString path = writeBill(m_dir.filePath("bank.csv"),
                                   BillFixtures::gbk("银行流水\n记账日,摘要,支出金额\n2026-11-03,买菜,30.00\n"));
    BillImportDialog dlg(DM->ADOCon);
    dlg.show();
    QVERIFY(dlg.openFile(path));
    QCOMPARE(dlg.FormatLabel->text(), QString("未识别的账单格式（GBK）：请在下面指定各列"));
    QVERIFY(!dlg.ImportButton->isEnabled());
    QCOMPARE(dlg.CountsLabel->text(), QString("请指定“交易时间”和“金额”所在的列。"));
    // The user picks the columns with the keyboard: time is the first column, the amount the third.
    QComboBox* time = dlg.ColumnCombos[int(BillImport::Field::Time)];
    QComboBox* amount = dlg.ColumnCombos[int(BillImport::Field::Amount)];
    QCOMPARE(amount->currentIndex(), 0);
    time->setFocus();
    QTest::keyClick(time, Qt::Key_Down);
    amount->setFocus();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(amount, Qt::Key_Down);
    QCOMPARE(amount->currentText(), QString("支出金额"));
    QCOMPARE(dlg.PreviewTable->rowCount(), 1);
    QCOMPARE(cell(dlg.PreviewTable, 0, BillImportDialog::Amount), QString("￥30.00 "));
    QVERIFY(dlg.ImportButton->isEnabled());
}

void TestBillImportDialog::unreadableRowsAsked() {
    GuiTestDb db;
    QList<BillFixtures::BillRow> rows = BillFixtures::generated(5);
    rows[2].amount = "abc";
    const QString path = writeBill(m_dir.filePath("bad.csv"), BillFixtures::wechat(rows).toUtf8());
    BillImportDialog dlg(DM->ADOCon);
    QVERIFY(dlg.openFile(path));
    QVERIFY(dlg.ProblemsLabel->isVisibleTo(&dlg));
    QVERIFY2(dlg.ProblemsLabel->text().contains("第 13 行：金额“¥abc”无法识别"), qPrintable(dlg.ProblemsLabel->text()));
    dlg.PersonCombo->setEditText("张三");
    MsgBox::queueAnswer(MsgBox::Answer::No);
    QTest::mouseClick(dlg.ImportButton, Qt::LeftButton);
    QCOMPARE(GuiTestDb::count("expenses"), 0);
    MsgBox::queueAnswer(MsgBox::Answer::Yes);
    MsgBox::queueAnswer(MsgBox::Answer::Ok);
    QTest::mouseClick(dlg.ImportButton, Qt::LeftButton);
    QCOMPARE(GuiTestDb::count("expenses"), 4);
    QCOMPARE(MsgBox::shown().last().text, QString("导入 4 条（支出 4 条，收入 0 条）；跳过 1 条：无法识别 1 条。"));
}

void TestBillImportDialog::importFromNavigationBar() {
    GuiTestDb db;
    Dictionaries::add(DM->ADOCon, Dictionaries::Dict::People, "李四");
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    // Today, so that the entry page's grid shows them.
    const QDate first = Periods::today();
    const QString path =
        writeBill(m_dir.filePath("nav.csv"), BillFixtures::wechat(BillFixtures::generated(19, first)).toUtf8());
    const int before = DM->ADOQ->recordCount();
    FileDialog::queueFileName(path);
    MsgBox::queueAnswer(MsgBox::Answer::Ok); // the summary
    bool seen = false;
    QTimer::singleShot(0, this, [&] {
        auto* dlg = qobject_cast<BillImportDialog*>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        seen = true;
        QCOMPARE(dlg->PersonCombo->currentText(), QString("李四"));
        QTest::mouseClick(dlg->ChooseFileButton, Qt::LeftButton);
        QCOMPARE(dlg->PreviewTable->rowCount(), 19);
        QTest::mouseClick(dlg->ImportButton, Qt::LeftButton);
    });
    QTest::mouseClick(GuiTestDb::find<QToolButton>("BillImportItem"), Qt::LeftButton);
    QVERIFY(seen);
    QCOMPARE(MsgBox::shown().last().text, QString("导入 19 条（支出 18 条，收入 1 条）。"));
    QCOMPARE(GuiTestDb::count("expenses"), 18);
    QCOMPARE(DM->ADOQ->recordCount(), before + 18);
    QCOMPARE(DM->ADOCon.scalar("select teller from expenses limit 1").toString(), QString("李四"));
}

// A 1024×600 laptop shows the whole dialog, its import button included, with a bill loaded.
void TestBillImportDialog::fitsSmallScreen() {
    GuiTestDb db;
    const QString path = writeBill(m_dir.filePath("small.csv"),
                                   BillFixtures::utf8WithBom(BillFixtures::wechat(BillFixtures::generated(60))));
    BillImportDialog dlg(DM->ADOCon);
    QVERIFY(dlg.openFile(path));
    const QSize least = dlg.minimumSizeHint();
    QVERIFY2(least.width() <= 1024 && least.height() <= 600,
             qPrintable(QStringLiteral("%1×%2").arg(least.width()).arg(least.height())));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const QSize screen = dlg.screen()->availableGeometry().size();
    QVERIFY(dlg.width() <= std::max(screen.width(), least.width()));
    QVERIFY(dlg.height() <= std::max(screen.height(), least.height()));
}

QTEST_MAIN(TestBillImportDialog)
#include "tst_billimportdialog.moc"
