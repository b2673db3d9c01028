#pragma once

#include <QString>
#include <QVariant>

// How report values print and compare.
//
// Formats: "%w.Nm" currency ("￥1,234.50" for N = 2), "%w.Nf" fixed, "%w.Nn" fixed with thousands
// separators, "%w.Np" percent ("12.5%" for N = 1), "%g" the shortest number, "%d" a whole number,
// "date:<pattern>" a date in a Qt date pattern. The width w is accepted and ignored. Dates without a
// format print as "yyyy-M-d"; other numbers as the shortest text.
namespace ReportFormat {

// The text printed where a share of a zero total would be.
QString noShare();

QString format(const QVariant& value, const QString& format);

// Dates in date text ("2024-5-2", "2024-05-02") become dates; everything else stays.
QVariant normalized(const QVariant& value);

// Ascending order: empty first, then numbers by value, dates by date, text by its characters.
int compare(const QVariant& a, const QVariant& b);

// Checks a format string; an empty string is valid.
bool isValidFormat(const QString& format);

} // namespace ReportFormat
