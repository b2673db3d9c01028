/*
 * Turns report values into printed text and puts them in order. format() first normalizes the
 * value, turning date-times into dates and date-like text into dates. It then applies a "date:"
 * pattern, a number format read by a regular expression, or plain text. compare() ranks values as
 * empty, number, date, then anything else, and orders within a rank by value, by date or by
 * characters. isValidFormat() accepts the "date:" prefix, any number format parseNumberFormat()
 * recognizes, and the empty string.
 */
#include "ReportFormat.h"

#include "Format.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

namespace ReportFormat {

namespace {

struct NumberFormat {
    QChar kind;
    int decimals = 2;
};

// "%2.2m" -> kind m, 2 decimals; kind is 0 when the text is no number format.
NumberFormat parseNumberFormat(const QString& fmt) {
    // The width digits in group 1 are matched but never read; only the decimals (group 2) and the
    // kind letter (group 3) are kept, e.g. "%.1p" gives kind p with 1 decimal.
    static const QRegularExpression re(QStringLiteral(R"(^%(\d*)(?:\.(\d+))?([mfnpgd])$)"));
    const auto m = re.match(fmt);
    if (!m.hasMatch())
        return {};
    NumberFormat nf;
    nf.kind = m.captured(3).at(0);
    if (!m.captured(2).isEmpty())
        nf.decimals = qMin(m.captured(2).toInt(), 10);
    return nf;
}

// One fixed English locale, built once, so thousands separators are commas and the decimal mark a
// dot whatever the system locale.
const QLocale& grouped() {
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QString formatNumber(double value, const NumberFormat& nf) {
    // Fixed decimals: no "-0.00" from a sum a hair below zero.
    const double v = QStringLiteral("mfnp").contains(nf.kind) ? Format::shownValue(value, nf.decimals) : value;
    switch (nf.kind.unicode()) {
    case 'm':
        return QStringLiteral("￥") + grouped().toString(v, 'f', nf.decimals);
    case 'f':
        return QString::number(v, 'f', nf.decimals);
    case 'n':
        return grouped().toString(v, 'f', nf.decimals);
    case 'p':
        return QString::number(v, 'f', nf.decimals) + QLatin1Char('%');
    case 'd':
        // qRound64 rounds half away from zero, so 2.5 prints as 3 and -2.5 as -3.
        return QString::number(qRound64(v));
    default:
        // Also reached with the null kind that an empty or unrecognized format yields, such as
        // "date:..." on a number.
        return Format::general(v);
    }
}

// Date text is not normalized here, so a date held as a string ranks 3 and sorts as text.
int typeRank(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return 0;
    if (Format::isNumber(v))
        return 1;
    if (v.typeId() == QMetaType::QDate)
        return 2;
    return 3;
}

} // namespace

QString noShare() {
    return QStringLiteral("—");
}

bool isValidFormat(const QString& fmt) {
    return fmt.isEmpty() || fmt.startsWith(QLatin1String("date:")) || !parseNumberFormat(fmt).kind.isNull();
}

QVariant normalized(const QVariant& value) {
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date();
    if (value.typeId() == QMetaType::QString) {
        // Cheap test first: most text is no date, and this runs for every value of a report.
        const QString& text = *static_cast<const QString*>(value.constData());
        // Text under 8 characters, not starting with a digit, or without punctuation at index 4
        // (as in "2024-5-2") skips the parse; the size check also keeps at(4) in range.
        if (text.size() < 8 || !text.at(0).isDigit() || !text.at(4).isPunct())
            return value;
        const QDate d = Format::parseDate(text);
        if (d.isValid())
            return d;
    }
    return value;
}

QString format(const QVariant& raw, const QString& fmt) {
    if (raw.isNull() || !raw.isValid())
        return {};
    const QVariant value = normalized(raw);
    if (value.typeId() == QMetaType::QDate) {
        const QDate d = value.toDate();
        // Any format other than "date:", including a number format, leaves the date in the default
        // date text.
        if (fmt.startsWith(QLatin1String("date:")))
            return d.toString(fmt.mid(5));
        return Format::dateText(d);
    }
    if (Format::isNumber(value)) {
        const NumberFormat nf = parseNumberFormat(fmt);
        return formatNumber(value.toDouble(), nf);
    }
    // Any remaining type prints via toString and ignores fmt.
    return value.toString();
}

int compare(const QVariant& a, const QVariant& b) {
    const int ra = typeRank(a), rb = typeRank(b);
    // Different ranks decide alone: every empty value sorts before every number, and every number
    // before every date.
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (ra) {
    case 0:
        return 0;
    case 1: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case 2: {
        const QDate x = a.toDate(), y = b.toDate();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    default:
        // Texts are compared where they lie; a converted copy of each, for every comparison of a sort, cost more
        // than the comparison.
        if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)
            return QString::compare(*static_cast<const QString*>(a.constData()),
                                    *static_cast<const QString*>(b.constData()));
        // Reached when either side is not stored as a QString, e.g. a bool; both are converted to
        // text.
        return QString::compare(a.toString(), b.toString());
    }
}

} // namespace ReportFormat
