#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// Writes a new workbook of one worksheet, row after row, with libxlsxwriter. Rows go to disk as they
// are written, so a workbook of any length takes little memory.
class XlsxWriter
{
public:
    // Nothing is written to the file before close(); temporary data goes to tempFolder.
    XlsxWriter(const QString &file, const QString &tempFolder);
    ~XlsxWriter();   // a workbook not closed is dropped, the file left as it was

    XlsxWriter(const XlsxWriter &) = delete;
    XlsxWriter &operator=(const XlsxWriter &) = delete;

    // The next row, from the first column on: numbers as numbers, true/false as such, dates and
    // moments as dates with a date format, texts as texts; a null or empty value leaves its cell empty,
    // and so does binary data, which has no cell form.
    bool writeRow(const QVariantList &values);
    // Fits the column widths to their contents and writes the file.
    bool close();
    const QString &error() const { return m_error; }

private:
    bool writeCell(int column, const QVariant &value);
    void noteWidth(int column, int width);
    bool check(int code);

    QByteArray m_tempFolder;
    lxw_workbook *m_workbook = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_dateFormat = nullptr;
    lxw_format *m_momentFormat = nullptr;
    int m_row = 0;
    QList<int> m_widths;   // per column, in characters
    QString m_error;
};
