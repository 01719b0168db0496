#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// Cuts a fuzzer's input into texts: each part ends at a 0 byte (or at the end) and is read as UTF-8.
class FuzzInput
{
public:
    FuzzInput(const std::uint8_t *data, std::size_t size)
        : m_data(reinterpret_cast<const char *>(data)), m_size(size)
    {
    }

    bool atEnd() const { return m_pos >= m_size; }

    QByteArray nextBytes()
    {
        std::size_t end = m_pos;
        while (end < m_size && m_data[end] != 0)
            ++end;
        QByteArray part(m_data + m_pos, qsizetype(end - m_pos));
        m_pos = end + 1;
        return part;
    }

    QString nextText() { return QString::fromUtf8(nextBytes()); }

private:
    const char *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};
