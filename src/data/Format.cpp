#include "Format.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace Format {

QString dateText(const QDate& date) {
    if (!date.isValid())
        return {};
    // The year keeps four digits ("0999-1-5"): the parser, the SQL literals and stored ISO text all take four.
    return QStringLiteral("%1-%2-%3").arg(date.year(), 4, 10, QLatin1Char('0')).arg(date.month()).arg(date.day());
}

QDate parseDate(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(\d{4})[-/](\d{1,2})[-/](\d{1,2})(?:[ T]\d{1,2}:\d{2}(?::\d{2}(?:\.\d+)?)?)?\s*$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

QString isoDate(const QDate& date) {
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

double shownValue(double value, int decimals) {
    return std::fabs(value) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : value;
}

QString money(double value) {
    static const QLocale grouped(QLocale::English, QLocale::UnitedStates);
    return QStringLiteral("￥") + grouped.toString(shownValue(value, 2), 'f', 2) + QLatin1Char(' ');
}

QString general(double value) {
    if (value == 0)
        return QStringLiteral("0");
    const QString text = QString::number(value, 'g', 15);
    // Next to the largest double, 15 digits round up past it and would read back as no number at all.
    return std::isfinite(text.toDouble()) ? text : QString::number(value, 'g', 17);
}

double bankersRound(double value, int decimals) {
    // Divide by the unit (1, 0.01, ...); nearbyint rounds halves to even. Going back divides by the exact
    // power of ten, since multiplying by the inexact unit gives 1234.5678000000001 for 1234.5678.
    const double unit = std::pow(10.0, -decimals);
    return std::nearbyint(value / unit) / std::pow(10.0, decimals);
}

std::optional<double> parseAmount(const QString& text) {
    static const QRegularExpression grouped(QStringLiteral(R"(^[+-]?\d{1,3}(,\d{3})+(\.\d*)?$)"));
    QString t = text.trimmed();
    if (t.startsWith(QStringLiteral("￥")))
        t = t.mid(1).trimmed();
    if (t.contains(QLatin1Char(','))) {
        if (!grouped.match(t).hasMatch())
            return std::nullopt;
        t.remove(QLatin1Char(','));
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v + 0.0; // -0 + 0 is +0: no "￥-0.00" from a typed "-0"
}

bool isNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

QDate sentinelDate() {
    return QDate(1981, 7, 7);
}

} // namespace Format

qsizetype Format::characters(const QString& text) {
    return text.size() - std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLowSurrogate(); });
}
