// The amount parser and the two amount writers. An amount the parser accepts is finite and not -0; written
// as the grids write it (15 significant digits) it parses back to itself whenever 15 digits hold it, and to a
// value that writes the same text otherwise; written as money it parses back to its value in cents, and
// never shows as a negative zero.
#include "Format.h"
#include "FuzzCheck.h"

#include <cmath>
#include <cstring>

namespace {

void roundTrip(double v, const QString& source) {
    const QString general = Format::general(v);
    const auto back = Format::parseAmount(general);
    FUZZ_CHECK(back.has_value(), source + QStringLiteral(" -> ") + general);
    FUZZ_CHECK(Format::general(*back) == general, source + QStringLiteral(" -> ") + general);
    if (QString::number(v, 'g', 15).toDouble() == v)
        FUZZ_CHECK(*back == v, source + QStringLiteral(" -> ") + general);

    const QString money = Format::money(v);
    const auto cents = Format::parseAmount(money);
    FUZZ_CHECK(cents.has_value(), source + QStringLiteral(" -> ") + money);
    FUZZ_CHECK(*cents == QString::number(v, 'f', 2).toDouble(), source + QStringLiteral(" -> ") + money);
    FUZZ_CHECK(money != QStringLiteral("￥-0.00 "), source + QStringLiteral(" -> ") + money);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = fuzzText(data, size);
    if (const auto v = Format::parseAmount(text)) {
        FUZZ_CHECK(std::isfinite(*v) && !(*v == 0 && std::signbit(*v)), text);
        roundTrip(*v, text);
    }
    if (size >= 8) {
        double v;
        std::memcpy(&v, data, sizeof v);
        if (std::isfinite(v))
            roundTrip(v, QString::number(v, 'g', 17));
    }
    return 0;
}
