#include "XlsxWriter.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int MaxCellText = 32767;   // the most a cell holds
constexpr int MinWidth = 6;
constexpr int MaxWidth = 80;

// How many character cells a text needs: wide (CJK) characters count twice.
int textWidth(const QString &text)
{
    int width = 0;
    for (const QChar c : text)
        width += c.unicode() >= 0x1100 ? 2 : 1;
    return width;
}

lxw_datetime excelMoment(const QDateTime &moment)
{
    const QDate d = moment.date();
    const QTime t = moment.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
}

} // namespace

XlsxWriter::XlsxWriter(const QString &file, const QString &tempFolder)
    : m_tempFolder(QFile::encodeName(tempFolder))
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = m_tempFolder.isEmpty() ? nullptr : m_tempFolder.data();
    m_workbook = workbook_new_opt(QFile::encodeName(file).constData(), &options);
    if (!m_workbook) {
        m_error = u"无法创建工作簿"_s;
        return;
    }
    m_sheet = workbook_add_worksheet(m_workbook, nullptr);
    m_dateFormat = workbook_add_format(m_workbook);
    format_set_num_format(m_dateFormat, "yyyy-mm-dd");
    m_momentFormat = workbook_add_format(m_workbook);
    format_set_num_format(m_momentFormat, "yyyy-mm-dd hh:mm:ss");
}

XlsxWriter::~XlsxWriter()
{
    if (m_workbook)
        lxw_workbook_free(m_workbook);
}

bool XlsxWriter::check(int code)
{
    if (code == LXW_NO_ERROR)
        return true;
    m_error = QString::fromUtf8(lxw_strerror(lxw_error(code)));
    return false;
}

bool XlsxWriter::writeRow(const QVariantList &values)
{
    if (!m_sheet)
        return false;
    for (int column = 0; column < values.size(); ++column) {
        if (!writeCell(column, values[column]))
            return false;
    }
    ++m_row;
    return true;
}

bool XlsxWriter::writeCell(int column, const QVariant &value)
{
    if (value.isNull())
        return true;
    const lxw_row_t row = lxw_row_t(m_row);
    const lxw_col_t col = lxw_col_t(column);
    switch (value.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Double: case QMetaType::Float:
        noteWidth(column, int(QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest).size()));
        return check(worksheet_write_number(m_sheet, row, col, value.toDouble(), nullptr));
    case QMetaType::Bool:
        noteWidth(column, 5);
        return check(worksheet_write_boolean(m_sheet, row, col, value.toBool(), nullptr));
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
        const QDateTime moment = value.toDateTime();
        if (!moment.isValid())
            return true;
        const bool dateOnly = moment.time() == QTime(0, 0);
        noteWidth(column, dateOnly ? 10 : 19);
        lxw_datetime excel = excelMoment(moment);
        return check(worksheet_write_datetime(m_sheet, row, col, &excel, dateOnly ? m_dateFormat : m_momentFormat));
    }
    case QMetaType::QByteArray:
        return true;
    default: {
        const QString text = value.toString().left(MaxCellText);
        if (text.isEmpty())
            return true;
        noteWidth(column, textWidth(text));
        return check(worksheet_write_string(m_sheet, row, col, text.toUtf8().constData(), nullptr));
    }
    }
}

void XlsxWriter::noteWidth(int column, int width)
{
    if (m_widths.size() <= column)
        m_widths.resize(column + 1);
    m_widths[column] = qMax(m_widths[column], width);
}

bool XlsxWriter::close()
{
    if (!m_workbook)
        return false;
    for (int column = 0; column < m_widths.size(); ++column) {
        const double width = qBound(MinWidth, m_widths[column] + 2, MaxWidth);
        worksheet_set_column(m_sheet, lxw_col_t(column), lxw_col_t(column), width, nullptr);
    }
    const lxw_error result = workbook_close(m_workbook);
    m_workbook = nullptr;
    m_sheet = nullptr;
    return check(result);
}
