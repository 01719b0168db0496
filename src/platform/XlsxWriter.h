#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QVariantList>
#include <QWaitCondition>
#include <deque>
#include <functional>
#include <memory>

class QThread;
struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// Writes a new workbook of one worksheet, row after row, with libxlsxwriter. The cells are written on
// a thread of the writer's own while the caller reads the next rows, and they go to disk as they are
// written, so a workbook of any length takes little memory.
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
    // and so does binary data, which has no cell form. False once writing has failed.
    bool writeRow(QVariantList values);
    // Fits the column widths to their contents and writes the file; whileWaiting runs now and then
    // until it is written.
    bool close(const std::function<void()> &whileWaiting = {});
    QString error() const;

private:
    enum class State { Writing, Closing, Dropping, Done };

    void run();
    bool writeCell(int row, int column, const QVariant &value);
    void noteWidth(int column, int width);
    bool check(int code);
    void finish(bool keep);

    QByteArray m_tempFolder;
    lxw_workbook *m_workbook = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_dateFormat = nullptr;
    lxw_format *m_momentFormat = nullptr;
    QList<int> m_widths;   // per column, in characters

    mutable QMutex m_mutex;
    QWaitCondition m_changed;
    std::deque<QVariantList> m_queue;
    State m_state = State::Writing;
    bool m_failed = false;
    QString m_error;
    std::unique_ptr<QThread> m_thread;
};
