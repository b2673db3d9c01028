// Every file dialog of the program, shown on the folder of kv.dat, leaves the engine's locks on the file as
// they were. Closing any descriptor of a file drops all POSIX locks this process holds on it, so a dialog that
// reads kv.dat (or its -wal/-shm) to guess a type would let another copy of the program corrupt it.
#include "BillImportDialog.h"
#include "GuiTestDb.h"
#include "MsgBox.h"
#include "ReportPreview.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// "maj:min:inode" of a file as /proc/locks writes it.
QString lockKey(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return QStringLiteral("%1:%2:%3")
        .arg(major(st.st_dev), 2, 16, QLatin1Char('0'))
        .arg(minor(st.st_dev), 2, 16, QLatin1Char('0'))
        .arg(qulonglong(st.st_ino));
}

// The lines of /proc/locks this process holds on these files, without the lock's own number.
QStringList locksOn(const QStringList& paths) {
    QStringList keys;
    for (const QString& p : paths)
        if (const QString k = lockKey(p); !k.isEmpty())
            keys << k;
    QFile f(QStringLiteral("/proc/locks"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {QStringLiteral("no /proc/locks")};
    const QString pid = QString::number(::getpid());
    QStringList out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QStringList w = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
        // "1: POSIX ADVISORY READ 1234 08:01:5678 128 128"
        if (w.size() >= 8 && w[4] == pid && keys.contains(w[5]))
            out << w.mid(1).join(QLatin1Char(' '));
    }
    out.sort();
    return out;
}

} // namespace

class TestFileDialogs : public QObject {
    Q_OBJECT
private slots:
    void init() { installMsgBoxTestHook(); }
    void cleanup() { FileDialog::setRealDialogsInTest(false); }
    void dialogsKeepEngineLocks_data();
    void dialogsKeepEngineLocks();
    void dialogsNeverStartInProgramFolder();
    void quoteInTypedNameRefused_data();
    void quoteInTypedNameRefused();
};

void TestFileDialogs::dialogsKeepEngineLocks_data() {
    QTest::addColumn<QString>("dialog");
    for (const char* d : {"导出到excel", "备份数据", "从备份恢复", "保存为 PDF", "导入账单"})
        QTest::newRow(d) << QString::fromUtf8(d);
}

void TestFileDialogs::dialogsKeepEngineLocks() {
    QFETCH(QString, dialog);
    GuiTestDb db;
    const QString folder = db.dir.path();
    DM->ADOCon.exec("insert into expenses (datee, teller, moneye) values ('2024-03-05', '张三', 12.5)");
    DM->accounts.loggedInUserId = 1;
    Form1->enterAfterLogin(QStringLiteral("用户[管理员]"));
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    // The write-ahead log and the shared-memory file are there, as while the program is in use.
    QVERIFY(QFile::exists(db.path() + "-shm"));
    const QStringList files{db.path(), db.path() + "-wal", db.path() + "-shm"};
    const QStringList before = locksOn(files);
    QVERIFY2(!before.isEmpty(), "the engine holds no lock on kv.dat: nothing to check");

    bool seen = false;
    QStringList during;
    FileDialog::setRealDialogsInTest(true);
    // Armed just before the click that opens the dialog: it then runs inside the dialog's own event loop.
    const auto arm = [&] {
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            seen = true;
            // The user browses to the program's folder and looks at the files there, in detail view.
            dlg->setNameFilter(QStringLiteral("所有文件 (*)"));
            dlg->setDirectory(folder);
            dlg->setViewMode(QFileDialog::Detail);
            auto* model = dlg->findChild<QFileSystemModel*>();
            QVERIFY(model);
            QTRY_VERIFY(model->index(db.path()).isValid());
            const QModelIndex parent = model->index(db.path()).parent();
            QTRY_VERIFY(model->rowCount(parent) >= 3);
            for (int row = 0; row < model->rowCount(parent); ++row)
                for (int col = 0; col < model->columnCount(parent); ++col) {
                    const QModelIndex i = model->index(row, col, parent);
                    model->data(i, Qt::DisplayRole);
                    model->data(i, Qt::DecorationRole);
                }
            QTest::qWait(300); // the dialog's gatherer thread fetches types and icons meanwhile
            during = locksOn(files);
            dlg->reject();
        });
    };
    if (dialog == "导出到excel") {
        QTest::mouseClick(GuiTestDb::find<QAbstractButton>("dxNavBar1Item5"), Qt::LeftButton);
        QTest::mouseClick(GuiTestDb::find<QAbstractButton>("BitBtn10"), Qt::LeftButton);
        arm();
        QTest::mouseClick(GuiTestDb::find<QAbstractButton>("SpeedButton6"), Qt::LeftButton);
    } else if (dialog == "备份数据" || dialog == "从备份恢复") {
        Form1->dxNavBar1Item10->click();
        arm();
        QTest::mouseClick(dialog == "备份数据" ? Form1->cxTabSheet42->BitBtnBackup : Form1->cxTabSheet42->BitBtnRestore,
                          Qt::LeftButton);
    } else if (dialog == "导入账单") {
        // The import dialog is modal too: its file dialog opens from inside its loop.
        QTimer::singleShot(0, this, [&] {
            auto* importer = qobject_cast<BillImportDialog*>(QApplication::activeModalWidget());
            QVERIFY(importer);
            arm();
            QTest::mouseClick(importer->ChooseFileButton, Qt::LeftButton);
            importer->reject();
        });
        QTest::mouseClick(GuiTestDb::find<QAbstractButton>("BillImportItem"), Qt::LeftButton);
    } else {
        ReportPreview preview(ReportPreview::Style::Window);
        preview.show();
        arm();
        QTest::mouseClick(preview.findChild<QToolButton*>("PreviewPdf"), Qt::LeftButton);
    }
    QVERIFY(seen);
    QCOMPARE(during, before);
    QCOMPARE(locksOn(files), before);
    QVERIFY(MsgBox::shown().isEmpty());
}

// Whatever a caller suggests, a dialog does not open where kv.dat lives unless the user goes there.
void TestFileDialogs::dialogsNeverStartInProgramFolder() {
    const QString program = QCoreApplication::applicationDirPath();
    const QString documents = FileDialog::defaultFolder();
    QVERIFY(QFileInfo(documents).isDir());
    QVERIFY(QDir(documents) != QDir(program));
    QCOMPARE(FileDialog::startPath(QStringLiteral("支出.xls")), QDir(documents).filePath("支出.xls"));
    QCOMPARE(FileDialog::startPath(QDir(program).filePath("a.pdf")), QDir(documents).filePath("a.pdf"));
    QCOMPARE(FileDialog::startPath(program), documents);
    QCOMPARE(FileDialog::startPath(program + "/"), documents);
    QCOMPARE(FileDialog::startPath(QString()), documents);
    QTemporaryDir other;
    QCOMPARE(FileDialog::startPath(other.filePath("x.dat")), other.filePath("x.dat"));
    // A folder the user chose is offered next time; the program's folder never is.
    FileDialog::remember(other.path());
    QCOMPARE(FileDialog::startPath(QStringLiteral("b.xls")), QDir(other.path()).filePath("b.xls"));
    FileDialog::remember(program);
    QCOMPARE(FileDialog::defaultFolder(), QDir::cleanPath(other.path()));
}

// The dialog reads a"b.xls as quoted names and could return one piece of it: a name with a quote is never
// returned as another name. Either the dialog keeps it from being accepted or it is refused with a message;
// the name typed next is returned exactly.
void TestFileDialogs::quoteInTypedNameRefused_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("inside") << "a\"b.xls";
    QTest::newRow("quoted part") << "r\"1\".xls";
    QTest::newRow("before the suffix") << "ab\".xls";
    QTest::newRow("whole name quoted") << "\"c.xls\"";
}

void TestFileDialogs::quoteInTypedNameRefused() {
    QFETCH(QString, typed);
    QTemporaryDir dir;
    FileDialog::setRealDialogsInTest(true);
    MsgBox::queueAnswer(MsgBox::Answer::Ok); // for the refusal, when the dialog lets the name through
    const auto typeName = [](const QString& name) {
        QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* edit = dlg->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(edit);
        edit->clear();
        QTest::keyClicks(edit, name);
        QTest::keyClick(edit, Qt::Key_Return);
    };
    QTimer::singleShot(0, this, [&] {
        typeName(typed);
        QTimer::singleShot(50, this, [&] { typeName("good.xls"); });
    });
    const QString chosen = FileDialog::getSaveFileName(nullptr, "导出到excel", dir.filePath("x.xls"), "excel (*.xls)");
    QCOMPARE(chosen, dir.filePath("good.xls"));
    for (const MsgBox::Shown& box : MsgBox::shown())
        QCOMPARE(box.text, QString("文件名中不能有英文双引号（\"），请换一个文件名。"));
}

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
