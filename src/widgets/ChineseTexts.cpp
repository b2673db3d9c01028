/*
 * Gives Qt's own widget texts in Chinese through a translator whose strings are written in code
 * instead of loaded from a file. translate picks a table by the context Qt passes, such as
 * QLineEdit or QFileDialog, and looks up the English source text there. installChineseTexts sets
 * the default locale to Chinese (China) and installs one such translator, parented to the
 * application.
 */
#include "ChineseTexts.h"

#include <QCoreApplication>
#include <QHash>
#include <QLocale>
#include <QTranslator>

namespace {

// Qt ships its translations as separate files the program does not carry; the few texts its widgets show
// here are given in code instead.
class QtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    // The translator has no loaded file yet still gives texts, so it reports itself as not empty.
    bool isEmpty() const override { return false; }

    // The disambiguation and count arguments are not used, so plural forms and same-text variants
    // get one translation each.
    QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                      int /*n*/) const override {
        // Function-local statics are built on the first call and shared by every later lookup.
        static const QHash<QString, QString> editMenu = {
            {"&Undo", "撤销(&U)"},    {"&Redo", "重做(&R)"},       {"Cu&t", "剪切(&T)"},
            {"&Copy", "复制(&C)"},    {"&Paste", "粘贴(&P)"},      {"Delete", "删除"},
            {"Select All", "全选"},   {"&Select All", "全选(&A)"}, {"Copy &Link Location", "复制链接地址(&L)"},
            {"&Step up", "增加(&S)"}, {"Step &down", "减少(&D)"},
        };
        static const QHash<QString, QString> buttons = {
            {"OK", "确定"},
            {"Cancel", "取消"},
            {"&Yes", "是(&Y)"},
            {"&No", "否(&N)"},
            {"Yes to &All", "全部是(&A)"},
            {"N&o to All", "全部否(&O)"},
            {"Save", "保存"},
            {"Save All", "全部保存"},
            {"Open", "打开"},
            {"Close", "关闭"},
            {"&Close", "关闭(&C)"},
            {"Apply", "应用"},
            {"Reset", "重置"},
            {"Help", "帮助"},
            {"Discard", "放弃"},
            {"Don't Save", "不保存"},
            {"Abort", "中止"},
            {"Retry", "重试"},
            {"Ignore", "忽略"},
            {"Restore Defaults", "恢复默认值"},
        };
        // The file dialogs of "导出到excel" and "保存为 PDF": their views, buttons and questions.
        static const QHash<QString, QString> files = {
            {"%1 already exists.\nDo you want to replace it?", "%1 已存在。\n要替换它吗？"},
            {"%1\nFile not found.\nPlease verify the correct file name was given.",
             "%1\n找不到文件。\n请确认文件名是否正确。"},
            {"%1\nDirectory not found.\nPlease verify the correct directory name was given.",
             "%1\n找不到文件夹。\n请确认文件夹名是否正确。"},
            {"'%1' is write protected.\nDo you want to delete it anyway?", "“%1”是写保护的。\n仍要删除吗？"},
            {"Are you sure you want to delete '%1'?", "真的要删除“%1”吗？"},
            {"Could not delete directory.", "无法删除文件夹。"},
            {"Recent Places", "最近访问的位置"},
            {"Back", "后退"},
            {"Forward", "前进"},
            {"Parent Directory", "上一级文件夹"},
            {"Create New Folder", "新建文件夹"},
            {"List View", "列表视图"},
            {"Detail View", "详细信息视图"},
            {"&Rename", "重命名(&R)"},
            {"&Delete", "删除(&D)"},
            {"Show &hidden files", "显示隐藏文件(&H)"},
            {"&New Folder", "新建文件夹(&N)"},
            {"New Folder", "新建文件夹"},
            {"Sidebar", "侧边栏"},
            {"All Files (*)", "所有文件 (*)"},
            {"Open", "打开"},
            {"&Open", "打开(&O)"},
            {"Save As", "另存为"},
            {"&Save", "保存(&S)"},
            {"&Choose", "选择(&C)"},
            {"Look in:", "位置"},
            {"File &name:", "文件名"},
            {"Files of type:", "文件类型"},
            {"Directory:", "文件夹"},
            {"Name", "名称"},
            {"Size", "大小"},
            {"Type", "类型"},
            {"Date Modified", "修改日期"},
            {"Computer", "计算机"},
            {"My Computer", "计算机"},
            {"Invalid filename", "文件名无效"},
            {"<b>The name \"%1\" cannot be used.</b><p>Try using another name, with fewer characters or no "
             "punctuation marks.",
             "<b>不能使用名称“%1”。</b><p>请换一个名称，字符少一些或不带标点符号。"},
            {"Folder", "文件夹"},
            {"Drive", "驱动器"},
            {"File", "文件"},
            {"%1 File", "%1 文件"},
            {"Unknown", "未知"},
        };
        // The button that unfolds a message's detail (what the engine or the system said).
        static const QHash<QString, QString> messages = {
            {"Show Details...", "显示详细信息…"},
            {"Hide Details...", "隐藏详细信息…"},
        };
        // The context comes from Qt as Latin-1 text and the source text as UTF-8, and the table
        // keys are compared against that converted source.
        const QLatin1StringView ctx(context);
        const QString source = QString::fromUtf8(sourceText);
        const QHash<QString, QString>* table = nullptr;
        // The context decides the table, which matters where one English text appears in two
        // tables, such as "Open" in the buttons and the file dialogs.
        if (ctx == QLatin1StringView("QLineEdit") || ctx == QLatin1StringView("QWidgetTextControl") ||
            ctx == QLatin1StringView("QAbstractSpinBox"))
            table = &editMenu;
        else if (ctx == QLatin1StringView("QPlatformTheme") || ctx == QLatin1StringView("QDialogButtonBox"))
            table = &buttons;
        else if (ctx == QLatin1StringView("QFileDialog") || ctx == QLatin1StringView("QFileSystemModel") ||
                 ctx == QLatin1StringView("QAbstractFileIconProvider"))
            table = &files;
        else if (ctx == QLatin1StringView("QMessageBox"))
            table = &messages;
        // An unknown context or text gives an empty string. Qt treats that as untranslated and
        // shows the original English.
        return table ? table->value(source) : QString();
    }
};

} // namespace

// The locale is set again on every call, but the static pointer lets only the first call create
// and install a translator.
void installChineseTexts(QCoreApplication& app) {
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    static QtTexts* texts = nullptr;
    if (!texts) {
        // Parented to the application, so the translator is deleted with it.
        texts = new QtTexts(&app);
        QCoreApplication::installTranslator(texts);
    }
}
