// Code 128 labels: the bars painted for a text decode back to that text, with the right start and check
// characters; a text is refused only when neither code set holds all of it.
// Input: the text, as UTF-8.
#include "platform/Code128.h"

#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <map>
#include <string>

namespace {

// Bar and space widths of each symbol value, as the Code 128 standard lists them (written out here
// again, independently of the encoder's own table).
const char *const Widths[] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232"};
const std::string StopWidths = "2331112";

// The widths of the runs of black and white in one row of pixels, from the first black one.
std::string runsOf(const QImage &image)
{
    std::string runs;
    int x = 0;
    while (x < image.width() && image.pixelColor(x, 0) != Qt::black)
        ++x;
    while (x < image.width()) {
        const QColor colour = image.pixelColor(x, 0);
        int width = 0;
        while (x < image.width() && image.pixelColor(x, 0) == colour) {
            ++width;
            ++x;
        }
        if (x >= image.width() && colour != Qt::black)
            break;   // the quiet zone
        if (width > 9)
            std::abort();
        runs += char('0' + width);
    }
    return runs;
}

// The text the runs stand for; aborts on anything a reader would not accept.
QString decode(const std::string &runs)
{
    static const std::map<std::string, int> values = [] {
        std::map<std::string, int> m;
        for (int v = 0; v < 106; ++v)
            m[Widths[v]] = v;
        return m;
    }();
    if (runs.size() < 6 + 6 + 7 || (runs.size() - 7) % 6 != 0 || runs.substr(runs.size() - 7) != StopWidths)
        std::abort();
    std::vector<int> symbols;
    for (std::size_t i = 0; i + 7 < runs.size(); i += 6) {
        const auto found = values.find(runs.substr(i, 6));
        if (found == values.end())
            std::abort();
        symbols.push_back(found->second);
    }
    const int start = symbols.front();
    if (start != Code128::StartA && start != Code128::StartB)
        std::abort();
    long weighted = start;
    for (std::size_t i = 1; i + 1 < symbols.size(); ++i)
        weighted += long(i) * symbols[i];
    if (weighted % 103 != symbols.back())
        std::abort();
    QString text;
    for (std::size_t i = 1; i + 1 < symbols.size(); ++i) {
        const int v = symbols[i];
        if (v > 95)
            std::abort();   // no shift or code change is ever written
        text += QChar(start == Code128::StartA ? (v < 64 ? v + 32 : v - 64) : v + 32);
    }
    return text;
}

bool allIn(const QString &text, char16_t low, char16_t high)
{
    for (QChar c : text) {
        if (c.unicode() < low || c.unicode() > high)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto symbol = Code128::encode(text);
    const bool encodable = !text.isEmpty() && (allIn(text, 0, 95) || allIn(text, 32, 127));
    if (symbol.has_value() != encodable)
        std::abort();
    if (!symbol)
        return 0;
    QImage image(symbol->moduleCount() + 2 * Code128::QuietZone, 1, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        symbol->paint(painter, QPointF(Code128::QuietZone, 0), 1, 1);
    }
    if (decode(runsOf(image)) != text)
        std::abort();
    return 0;
}
