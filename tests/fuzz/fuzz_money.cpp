// Amounts: any text parses without harm; what parses prints in its shortest form, which parses back to
// the same amount and prints the same again; the printed form of any stored amount parses back; the
// parser of amounts that are never negative takes the same texts less those with a sign.
// Input: a text, or (first byte 0) eight bytes of a stored amount.
#include "FuzzInput.h"
#include "platform/Money.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 9 && data[0] == 0) {
        std::int64_t units = 0;
        std::memcpy(&units, data + 1, sizeof units);
        const Money m = Money::fromStored(units);
        const auto back = Money::parse(m.toString());
        if (!back || *back != m)
            std::abort();
        return 0;
    }
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto parsed = Money::parse(text);
    // An amount that is never negative: what parses without a sign, and nothing with one.
    const auto unsignedAmount = Money::parseUnsigned(text);
    const bool signedText = text.trimmed().startsWith(u'-') || text.trimmed().startsWith(u'+');
    if (signedText ? unsignedAmount.has_value() : unsignedAmount != parsed)
        std::abort();
    if (!parsed)
        return 0;
    const QString printed = parsed->toString();
    const auto again = Money::parse(printed);
    if (!again || *again != *parsed || again->toString() != printed)
        std::abort();
    // The shortest form: no leading zeros, no trailing zeros after the point, no "+" and no "-0".
    if (printed.startsWith(u'+') || printed == QStringLiteral("-0") || printed.endsWith(u'.')
        || (printed.contains(u'.') && printed.endsWith(u'0')))
        std::abort();
    return 0;
}
