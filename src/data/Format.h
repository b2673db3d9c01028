#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <optional>

// Date text and money text: the one place that decides how they look.
namespace Format {

// "yyyy-M-d", no leading zeros but a four-digit year: the date text of every grid, message and SQL literal.
QString dateText(const QDate& date);

// Parses date text strictly: "yyyy-M-d", "yyyy-MM-dd" or "yyyy/M/d", optionally followed by a time of day.
// Returns an invalid QDate for anything that is not a real calendar date.
QDate parseDate(const QString& text);

// ISO "YYYY-MM-DD": how dates are stored.
QString isoDate(const QDate& date);

// Zero for a value that shows as zero at the given decimals. Sums of cents come out a hair off, and
// 0.3 - (0.1 + 0.2) is -5.6e-17: shown as it is, a balanced day reads "-0.00" and counts as negative.
double shownValue(double value, int decimals);

// "￥1,234.50 ": the display of amounts.
QString money(double value);
// Reads an amount as typed or as shown: surrounding blanks, a leading "￥" and thousands separators in their
// places ("￥1,234.50 ") are allowed. A comma elsewhere ("12,5", "1,2") is refused rather than read as 125 or 12.
// Empty text, text that is no number and values too large for a double give no value; -0 reads as 0.
std::optional<double> parseAmount(const QString& text);
// True for a value held as a number (not a text that looks like one).
bool isNumber(const QVariant& value);

// Shortest general number text: up to 15 significant digits, no thousands separator, no trailing zeros.
// (17 digits for the few values next to the largest double, whose 15-digit text would not read back.)
QString general(double value);

// Rounds halves to the even neighbour (12.5 -> 12, 13.5 -> 14) at the given number of decimals.
double bankersRound(double value, int decimals = 0);

// The length of a text in characters, as the engine counts it: a character outside the basic plane counts once.
qsizetype characters(const QString& text);

// The sentinel date of a day the month does not have.
QDate sentinelDate();

} // namespace Format
