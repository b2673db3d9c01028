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

    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                      int /*n*/) const override {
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
        const QLatin1StringView ctx(context);
        const QString source = QString::fromUtf8(sourceText);
        const QHash<QString, QString>* table = nullptr;
        if (ctx == QLatin1StringView("QLineEdit") || ctx == QLatin1StringView("QWidgetTextControl") ||
            ctx == QLatin1StringView("QAbstractSpinBox"))
            table = &editMenu;
        else if (ctx == QLatin1StringView("QPlatformTheme") || ctx == QLatin1StringView("QDialogButtonBox"))
            table = &buttons;
        return table ? table->value(source) : QString();
    }
};

} // namespace

void installChineseTexts(QCoreApplication& app) {
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    static QtTexts* texts = nullptr;
    if (!texts) {
        texts = new QtTexts(&app);
        QCoreApplication::installTranslator(texts);
    }
}
