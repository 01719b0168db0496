/*
 * Passes rows from the caller to a thread that writes them as cells of a workbook. writeRow()
 * fills a bounded queue, run() empties it in batches, and close() or the destructor changes
 * m_state to end the loop. The mutex guards the queue, the state and the error, and one condition
 * signals every change in both directions. Once the thread has started, the workbook and the
 * column widths belong to it alone.
 */
#include "XlsxWriter.h"

#include <QDateTime>
#include <QFile>
#include <QThread>

#include <xlsxwriter.h>

#include <charconv>

using namespace Qt::StringLiterals;

namespace {

constexpr int MaxCellText = 32767;   // the most a cell holds
constexpr int MinWidth = 6;
constexpr int MaxWidth = 80;
constexpr size_t MaxQueuedRows = 4096;

// How many character cells a number's shortest form needs.
int numberWidth(double value)
{
    // The shortest form of a double takes at most 24 characters, so 32 always suffice: 12.5 gives
    // 4.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return int(result.ptr - text);
}

// How many character cells a text needs: wide (CJK) characters count twice.
int textWidth(const QString &text)
{
    int width = 0;
    // "No保存" gives 1 + 1 + 2 + 2 = 6.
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
    // In this mode libxlsxwriter keeps just the current row in memory, so rows must arrive in
    // rising order, as run() writes them.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = m_tempFolder.isEmpty() ? nullptr : m_tempFolder.data();
    m_workbook = workbook_new_opt(QFile::encodeName(file).constData(), &options);
    if (!m_workbook) {
        m_failed = true;
        m_error = u"无法创建工作簿"_s;
        return;
    }
    m_sheet = workbook_add_worksheet(m_workbook, nullptr);
    m_dateFormat = workbook_add_format(m_workbook);
    format_set_num_format(m_dateFormat, "yyyy-mm-dd");
    m_momentFormat = workbook_add_format(m_workbook);
    format_set_num_format(m_momentFormat, "yyyy-mm-dd hh:mm:ss");
    // Started last, since run() uses the sheet and the formats without a lock. When the workbook
    // could not be created there is no thread, which close() and the destructor test for.
    m_thread.reset(QThread::create([this] { run(); }));
    m_thread->start();
}

XlsxWriter::~XlsxWriter()
{
    if (!m_thread)
        return;
    {
        QMutexLocker lock(&m_mutex);
        // After close() the state is already Done and stays so; only an unfinished workbook is
        // dropped.
        if (m_state == State::Writing)
            m_state = State::Dropping;
    }
    m_changed.wakeAll();
    // Needed after close() too: the thread may still be leaving run(), which uses the mutex and
    // the condition.
    m_thread->wait();
}

bool XlsxWriter::writeRow(QVariantList values)
{
    QMutexLocker lock(&m_mutex);
    // A full queue holds the caller back until the thread takes the batch, so memory stays bounded
    // when reading is faster than writing. A failure also ends the wait, as nobody empties the
    // queue after it.
    while (!m_failed && m_queue.size() >= MaxQueuedRows)
        m_changed.wait(&m_mutex);
    if (m_failed || m_state != State::Writing)
        return false;
    m_queue.push_back(std::move(values));
    m_changed.wakeAll();
    return true;
}

bool XlsxWriter::close(const std::function<void()> &whileWaiting)
{
    if (!m_thread)
        return false;
    QMutexLocker lock(&m_mutex);
    if (m_state == State::Writing)
        m_state = State::Closing;
    m_changed.wakeAll();
    while (m_state != State::Done) {
        // The 50 ms limit lets whileWaiting run although no signal comes during a long write. It
        // runs with the mutex released, so the thread can go on and the callback may call error().
        m_changed.wait(&m_mutex, 50);
        if (whileWaiting) {
            lock.unlock();
            whileWaiting();
            lock.relock();
        }
    }
    return !m_failed;
}

QString XlsxWriter::error() const
{
    QMutexLocker lock(&m_mutex);
    return m_error;
}

// The writing thread: takes the queued rows until the writer is closed or dropped.
void XlsxWriter::run()
{
    int row = 0;
    std::deque<QVariantList> batch;
    for (;;) {
        {
            QMutexLocker lock(&m_mutex);
            while (m_queue.empty() && m_state == State::Writing)
                m_changed.wait(&m_mutex);
            // Closing leaves only once the queue is empty, so rows accepted before close() are
            // still written; dropping leaves at once.
            if (m_state == State::Dropping || m_failed || (m_queue.empty() && m_state == State::Closing))
                break;
            // The batch is empty here, so the swap also empties the queue. The cells are then
            // written without the lock, while up to 4096 new rows can queue up.
            batch.swap(m_queue);
            m_changed.wakeAll();
        }
        for (; !batch.empty(); batch.pop_front(), ++row) {
            for (int column = 0; column < batch.front().size(); ++column) {
                if (!writeCell(row, column, batch.front()[column]))
                    break;
            }
        }
    }
    bool keep = false;
    {
        QMutexLocker lock(&m_mutex);
        keep = m_state == State::Closing && !m_failed;
    }
    // Called without the lock, because check() takes the mutex itself and it is not recursive.
    finish(keep);
    QMutexLocker lock(&m_mutex);
    m_state = State::Done;
    m_changed.wakeAll();
}

void XlsxWriter::finish(bool keep)
{
    if (!keep) {
        // Frees the workbook without assembling it, so the target file is not touched.
        lxw_workbook_free(m_workbook);
        return;
    }
    for (int column = 0; column < m_widths.size(); ++column) {
        // Two characters of margin, then the bounds: a widest text of 10 gives 12, of 3 gives 6,
        // of 200 gives 80.
        const double width = qBound(MinWidth, m_widths[column] + 2, MaxWidth);
        worksheet_set_column(m_sheet, lxw_col_t(column), lxw_col_t(column), width, nullptr);
    }
    // Assembles the file and frees the workbook, which must not be used afterwards.
    check(workbook_close(m_workbook));
}

// Called on the writing thread only; a failure stops the writing.
bool XlsxWriter::check(int code)
{
    if (code == LXW_NO_ERROR)
        return true;
    QMutexLocker lock(&m_mutex);
    m_failed = true;
    m_error = QString::fromUtf8(lxw_strerror(lxw_error(code)));
    m_changed.wakeAll();
    return false;
}

bool XlsxWriter::writeCell(int row, int column, const QVariant &value)
{
    if (value.isNull())
        return true;
    const lxw_row_t r = lxw_row_t(row);
    const lxw_col_t c = lxw_col_t(column);
    switch (value.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Double: case QMetaType::Float:
        noteWidth(column, numberWidth(value.toDouble()));
        return check(worksheet_write_number(m_sheet, r, c, value.toDouble(), nullptr));
    case QMetaType::Bool:
        // Room for FALSE, the longer of the two words.
        noteWidth(column, 5);
        return check(worksheet_write_boolean(m_sheet, r, c, value.toBool(), nullptr));
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
        const QDateTime moment = value.toDateTime();
        if (!moment.isValid())
            return true;
        // A moment at exactly midnight is shown as a plain date too. The widths 10 and 19 are the
        // lengths of the two formats.
        const bool dateOnly = moment.time() == QTime(0, 0);
        noteWidth(column, dateOnly ? 10 : 19);
        lxw_datetime excel = excelMoment(moment);
        return check(worksheet_write_datetime(m_sheet, r, c, &excel, dateOnly ? m_dateFormat : m_momentFormat));
    }
    case QMetaType::QByteArray:
        return true;
    default: {
        const QString text = value.toString().left(MaxCellText);
        if (text.isEmpty())
            return true;
        noteWidth(column, textWidth(text));
        return check(worksheet_write_string(m_sheet, r, c, text.toUtf8().constData(), nullptr));
    }
    }
}

void XlsxWriter::noteWidth(int column, int width)
{
    // Columns skipped so far get width 0, which finish() raises to the minimum.
    if (m_widths.size() <= column)
        m_widths.resize(column + 1);
    m_widths[column] = qMax(m_widths[column], width);
}
