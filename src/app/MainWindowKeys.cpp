// The main window's keys: Insert, Delete, Ctrl+S and F1 for the page in view, and the tool tips that name them.
#include "DataGrid.h"
#include "Dataset.h"
#include "Format.h"
#include "Guard.h"
#include "TForm1.h"
#include "TForm4.h"

#include <QKeyEvent>
#include <QShortcut>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>

namespace {

// At most this many records are named in the delete question; more would not fit a message.
constexpr int NamedRecords = 5;

} // namespace

void TForm1::connectKeys() {
    auto* save = new QShortcut(QKeySequence::Save, this);
    connect(save, &QShortcut::activated, this, [this] {
        if (cxPageControl1->currentWidget() == cxTabSheet1)
            guard(this, [this] { SpeedButton3Click(); });
        else if (cxPageControl1->currentWidget() == cxTabSheet4)
            guard(this, [this] { SpeedButton5Click(); });
    });
    // Insert adds a record wherever the keyboard is on the entry page; typing goes on in the new row.
    auto* add = new QShortcut(QKeySequence(Qt::Key_Insert), this);
    connect(add, &QShortcut::activated, this, [this] {
        if (cxPageControl1->currentWidget() == cxTabSheet1)
            guard(this, [this] { SpeedButton1Click(); });
    });
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] { guard(this, [this] { showHelpForPage(); }); });
    // Delete acts on the grid that has the keyboard; in a cell editor it edits the text.
    for (DataGrid* grid : {DBGridEh1, DBGridEh8, DBGridEh5, DBGridEh9})
        grid->installEventFilter(this);
    // Enter on an edited row of the query page saves it as "修改" does (the entry page connects its own grids).
    for (DataGrid* grid : {DBGridEh5, DBGridEh9})
        connect(grid, &DataGrid::saveRequested, this, [this, grid] {
            if (grid == shownResultGrid())
                guard(this, [this] { SpeedButton5Click(); });
        });

    SpeedButton1->setToolTip(QStringLiteral("增加一条记录（Insert）"));
    SpeedButton2->setToolTip(QStringLiteral("删除选中的记录（Delete）"));
    SpeedButton3->setToolTip(QStringLiteral("保存正在修改的记录（Ctrl+S；在格中按 Enter）；Esc 放弃这一行的修改"));
    SpeedButton10->setToolTip(QStringLiteral("打开快速录入窗口"));
    SpeedButton4->setToolTip(QStringLiteral("删除选中的记录（Delete）"));
    SpeedButton5->setToolTip(QStringLiteral("保存正在修改的记录（Ctrl+S）；Esc 放弃这一行的修改"));
    dxNavBar1Item2->setToolTip(QStringLiteral("帮助（F1）"));
}

bool TForm1::recordKeyPress(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const bool entry = watched == DBGridEh1 || watched == DBGridEh8;
    const bool query = watched == DBGridEh5 || watched == DBGridEh9;
    if (key->key() == Qt::Key_Delete && (entry || query)) {
        guard(this, [this, entry] { entry ? SpeedButton2Click() : SpeedButton4Click(); });
        return true;
    }
    return false;
}

void TForm1::showHelpForPage() {
    QString anchor = QStringLiteral("main");
    if (cxPageControl1->currentWidget() == cxTabSheet1)
        anchor = QStringLiteral("entry");
    else if (cxPageControl1->currentWidget() == cxTabSheet4)
        anchor = QStringLiteral("query");
    else if (cxPageControl1->currentWidget() == cxTabSheet39)
        anchor = QStringLiteral("reports");
    else if (cxPageControl1->currentWidget() == cxTabSheet42)
        anchor = QStringLiteral("system");
    dxNavBar1Item2Click();
    Form4->WebBrowser1->scrollToAnchor(anchor);
}

QString TForm1::deleteQuestion(DataGrid* grid, const QList<int>& rows) const {
    QString text = QStringLiteral("你选择了 %1 条数据，真要删除吗？").arg(rows.size());
    Dataset* ds = grid->dataset();
    if (rows.size() > NamedRecords || !ds)
        return text;
    const QStringList fields{QStringLiteral("datee"), QStringLiteral("teller"), QStringLiteral("item")};
    const int money = ds->fieldIndex(QStringLiteral("moneye"));
    text += QLatin1Char('\n');
    for (int row : rows) {
        QStringList parts;
        for (const QString& f : fields)
            if (const int i = ds->fieldIndex(f); i >= 0)
                parts << ds->textAt(row, i);
        if (money >= 0)
            parts << Format::money(ds->valueAt(row, money).toDouble()).trimmed();
        parts.removeAll(QString());
        text += QLatin1Char('\n') + parts.join(QStringLiteral("  "));
    }
    return text;
}
