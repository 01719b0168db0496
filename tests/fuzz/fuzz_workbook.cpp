// The workbook reader: any sheet and shared strings read without harm into a table within the limits,
// or are refused with a reason.
// Input: the sheet's XML, 0, the shared strings' XML if any (packed into a workbook as they are).
#include "FuzzInput.h"
#include "TableChecks.h"
#include "../support/ZipBytes.h"

#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const QByteArray sheet = input.nextBytes();
    const QByteArray strings = input.nextBytes();
    QList<std::pair<QString, QByteArray>> parts = {{u"xl/worksheets/sheet1.xml"_s, sheet}};
    if (!strings.isEmpty())
        parts.append({u"xl/sharedStrings.xml"_s, strings});
    QString error;
    const auto table = TableFile::fromWorkbook(ZipBytes::of(parts, false), &error);
    if (!table) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    checkTable(*table);
    return 0;
}
