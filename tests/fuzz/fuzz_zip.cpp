// The zip reader: any bytes open without harm as a zip or are refused with a reason; every entry
// reads to its end or fails with a reason, never gives more than its limit, and reads the same twice.
// Input: the zip file's bytes.
#include "platform/ZipArchive.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr qint64 Limit = 1024 * 1024;

// The entry's bytes, or nothing when the read failed (with a reason).
std::optional<QByteArray> readWhole(const ZipArchive &zip, const QString &name)
{
    const std::unique_ptr<ZipEntry> entry = zip.open(name, Limit);
    if (!entry)
        return std::nullopt;
    QByteArray bytes;
    char buffer[4096];
    qint64 got = 0;
    while ((got = entry->read(buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, got);
        if (bytes.size() > Limit)
            std::abort();
    }
    if (got < 0 && entry->failure().isEmpty())
        std::abort();
    if (got < 0)
        return std::nullopt;
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QString error;
    const auto zip = ZipArchive::fromBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), &error);
    if (!zip) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    for (const QString &name : zip->names()) {
        if (!zip->contains(name))
            std::abort();
        if (readWhole(*zip, name) != readWhole(*zip, name))
            std::abort();
    }
    return 0;
}
