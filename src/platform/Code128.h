#pragma once

#include <QList>
#include <QString>
#include <optional>

class QPainter;
class QPointF;

// A Code 128 symbol. Code set A holds ASCII 0-95 (capitals, digits, punctuation, control characters);
// a text with characters outside it (lower-case letters) is written in code set B for the whole
// symbol; a text neither set holds has no symbol.
class Code128
{
public:
    enum class CodeSet { A, B };

    static constexpr int StartA = 103;
    static constexpr int StartB = 104;
    static constexpr int Stop = 106;
    // Blank modules to leave on each side of the bars.
    static constexpr int QuietZone = 10;

    static std::optional<Code128> encode(const QString &text);

    CodeSet codeSet() const { return m_set; }
    // The symbol values: start, one per character, check character (the stop pattern follows).
    const QList<int> &values() const { return m_values; }
    // Width of the bars in modules, quiet zones not included.
    int moduleCount() const;
    // Paints the bars with their top left corner at topLeft.
    void paint(QPainter &painter, const QPointF &topLeft, qreal moduleWidth, qreal height) const;

private:
    Code128(CodeSet set, QList<int> values) : m_set(set), m_values(std::move(values)) {}

    CodeSet m_set;
    QList<int> m_values;
};
