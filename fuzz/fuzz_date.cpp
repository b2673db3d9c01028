// The date parser and the two date writers. Whatever date the parser accepts, both writers write it so that
// it parses back to the same day; every day from year 1 to 9999 (the date pickers reach year 100) goes
// through both writers and back; the stored ISO text is ten characters and sorts as the days do.
#include "Format.h"
#include "FuzzCheck.h"

#include <QDate>
#include <cstring>

namespace {

void roundTrip(const QDate& d, const QString& source) {
    const QString text = Format::dateText(d);
    FUZZ_CHECK(Format::parseDate(text) == d, source + QStringLiteral(" -> ") + text);
    const QString iso = Format::isoDate(d);
    FUZZ_CHECK(iso.size() == 10 && Format::parseDate(iso) == d, source + QStringLiteral(" -> ") + iso);
}

qint64 dayIn(uint32_t raw) {
    const qint64 first = QDate(1, 1, 1).toJulianDay();
    const qint64 last = QDate(9999, 12, 31).toJulianDay();
    return first + qint64(raw % uint32_t(last - first + 1));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = fuzzText(data, size);
    const QDate parsed = Format::parseDate(text);
    if (parsed.isValid())
        roundTrip(parsed, text);
    if (size >= 8) {
        uint32_t raw[2];
        std::memcpy(raw, data, sizeof raw);
        const QDate a = QDate::fromJulianDay(dayIn(raw[0]));
        const QDate b = QDate::fromJulianDay(dayIn(raw[1]));
        roundTrip(a, a.toString(Qt::ISODate));
        roundTrip(b, b.toString(Qt::ISODate));
        const int byText = Format::isoDate(a).compare(Format::isoDate(b));
        FUZZ_CHECK((byText < 0) == (a < b) && (byText == 0) == (a == b),
                   Format::isoDate(a) + QStringLiteral(" vs ") + Format::isoDate(b));
    }
    return 0;
}
