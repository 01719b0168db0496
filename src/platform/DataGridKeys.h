#pragma once

#include <QByteArray>
#include <QVariant>
#include <vector>

// The keys of a sorted list's rows in the list's order, held compactly (a million whole-number keys
// take 8 MB), so that the grid can read any stretch of a long list by its keys instead of sorting
// the whole list again for each page.
class DataGridKeys
{
public:
    void reserve(qsizetype keys);
    void append(const QVariant &key);
    qsizetype size() const;
    // The keys of the rows from first on, at most count of them.
    QVariantList slice(qsizetype first, qsizetype count) const;

private:
    QVariant at(qsizetype index) const;
    void turnToText();

    bool m_whole = true;            // every key so far a whole number
    std::vector<qint64> m_numbers;  // while m_whole
    QByteArray m_text;              // else: the keys as UTF-8, back to back
    std::vector<qsizetype> m_ends;  // where each key of m_text ends
};
