/*
 * Turns a text into Code 128 symbol values and draws them as bars. encode() tries one code set
 * after the other for the whole text, adds the start value and the check character, and is the way
 * to get an object. The stop pattern is not among the values: moduleCount() and paint() each add
 * it.
 */
#include "Code128.h"

#include <QPainter>
#include <array>

namespace {

// Bar and space widths (in modules) of every symbol value, bar first; the stop pattern has a
// seventh element, the final bar.
constexpr std::array<const char *, 107> Patterns = {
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
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

constexpr int ModulesPerCharacter = 11;
constexpr int StopModules = 13;

// The value of one character in a code set, or -1 when the set does not hold it.
int valueIn(Code128::CodeSet set, char16_t c)
{
    if (set == Code128::CodeSet::A) {
        // In set A the control characters follow the printable ones: a tab (9) becomes 73, a space
        // (32) becomes 0 and "A" (65) becomes 33.
        if (c < 32)
            return c + 64;
        return c < 96 ? c - 32 : -1;
    }
    return c >= 32 && c < 128 ? c - 32 : -1;
}

std::optional<QList<int>> valuesIn(Code128::CodeSet set, const QString &text)
{
    QList<int> values{set == Code128::CodeSet::A ? Code128::StartA : Code128::StartB};
    int weighted = values.first();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int v = valueIn(set, text.at(i).unicode());
        if (v < 0)
            return std::nullopt;
        values.append(v);
        // Each value is weighted by its position, counted from 1, and the start value counts once.
        // "AB" in set A gives 103 + 1*33 + 2*34 = 204, and 204 % 103 = 101 is the check character.
        weighted += int(i + 1) * v % 103;
    }
    values.append(weighted % 103);
    return values;
}

} // namespace

std::optional<Code128> Code128::encode(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (CodeSet set : {CodeSet::A, CodeSet::B}) {
        if (auto values = valuesIn(set, text))
            return Code128(set, std::move(*values));
    }
    return std::nullopt;
}

int Code128::moduleCount() const
{
    // "AB" has four values (start, two characters, check), so 4 * 11 + 13 = 57 modules.
    return int(m_values.size()) * ModulesPerCharacter + StopModules;
}

void Code128::paint(QPainter &painter, const QPointF &topLeft, qreal moduleWidth, qreal height) const
{
    QList<int> symbols = m_values;
    symbols.append(Stop);
    qreal x = topLeft.x();
    for (int value : symbols) {
        // Every symbol starts with a bar. Those before the stop have six elements and end with a
        // space, so the next bar stands apart.
        bool bar = true;
        for (const char *w = Patterns[value]; *w; ++w, bar = !bar) {
            const qreal width = (*w - '0') * moduleWidth;
            if (bar)
                painter.fillRect(QRectF(x, topLeft.y(), width, height), Qt::black);
            x += width;
        }
    }
}
