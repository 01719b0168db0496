#include "DmUt.h"

#include "platform/BandReport.h"
#include "platform/DataGridRows.h"
#include "platform/Messages.h"
#include "platform/Money.h"
#include "platform/FileChoice.h"
#include "platform/Spreadsheet.h"
#include "platform/XlsxWriter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTemporaryFile>

using namespace Qt::StringLiterals;

namespace {

TDmFm *theInstance = nullptr;

constexpr int ProgressStep = 256;     // rows between two looks at the progress dialog
constexpr int ShowProgressAfterMs = 400;

const QString NoSpreadsheet = u"系统没excel，不能导出Excel！"_s;

// Shows how far an export is once it takes more than a moment, and whether the operator cancelled.
class ExportProgress
{
public:
    ExportProgress(qint64 rows, QWidget *parent)
        : m_dialog(u"正在导出Excel…"_s, u"取消"_s, 0, int(qMin<qint64>(rows, INT_MAX)), parent)
    {
        m_dialog.setWindowTitle(u"导出Excel"_s);
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(ShowProgressAfterMs);
        m_dialog.setAutoReset(false);
        m_dialog.setAutoClose(false);
        m_clock.start();
    }

    // False once the operator has cancelled.
    bool step(int row)
    {
        if (row % ProgressStep != 0)
            return true;
        if (!m_dialog.isVisible() && m_clock.elapsed() >= ShowProgressAfterMs)
            m_dialog.show();
        if (m_dialog.isVisible() && m_dialog.maximum() > 0)
            m_dialog.setValue(qMin(row, m_dialog.maximum()));
        // The window keeps painting; until the dialog holds it, it takes no input.
        QCoreApplication::processEvents(m_dialog.isVisible() ? QEventLoop::AllEvents
                                                             : QEventLoop::ExcludeUserInputEvents);
        return !m_dialog.wasCanceled();
    }

    // While the workbook is being saved: the dialog stays painted, its cancel button no longer counts.
    void keepAnswering()
    {
        if (m_dialog.isVisible()) {
            m_dialog.setCancelButton(nullptr);
            QCoreApplication::processEvents();
        }
    }

private:
    QProgressDialog m_dialog;
    QElapsedTimer m_clock;
};

// The values of one row as the workbook takes them: money as its decimal amount.
QVariantList cells(const QVariantList &row, int first, int last, const QList<bool> &isMoney)
{
    QVariantList out;
    out.reserve(last - first + 1);
    for (int field = first; field <= last; ++field) {
        const QVariant value = row.value(field);
        out.append(isMoney[field - first] && !value.isNull() ? QVariant(Money::fromStored(value).toDouble()) : value);
    }
    return out;
}

} // namespace

TDmFm::TDmFm(ColumnTest isMoneyColumn, QObject *parent)
    : QObject(parent)
    , m_isMoneyColumn(std::move(isMoneyColumn))
{
    theInstance = this;
}

TDmFm::~TDmFm()
{
    if (theInstance == this)
        theInstance = nullptr;
}

TDmFm *TDmFm::instance()
{
    return theInstance;
}

QString TDmFm::exportFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/exports"_s;
}

// The export folder, of the operator's only (workbooks and their temporary data hold customers' data).
bool TDmFm::makeExportFolder(QWidget *parent)
{
    const QString folder = exportFolder();
    if (!QDir().mkpath(folder)) {
        Messages::error(parent, u"无法创建文件夹 "_s + folder);
        return false;
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

// A new, empty file in the export folder; empty when none can be made.
QString TDmFm::freshWorkbookName(QWidget *parent)
{
    if (!makeExportFolder(parent))
        return {};
    QTemporaryFile file(exportFolder() + u"/导出-"_s + QDateTime::currentDateTime().toString(u"yyyyMMdd-hhmmss"_s)
                        + u"-XXXXXX.xlsx"_s);
    file.setAutoRemove(false);
    if (!file.open()) {
        Messages::error(parent, u"无法创建文件："_s + file.errorString());
        return {};
    }
    return file.fileName();
}

// Without a spreadsheet program the workbook can still be saved as a file, to be opened on another
// computer; empty when the operator does not want that.
QString TDmFm::workbookNameChosen(QWidget *parent)
{
    if (!Messages::ask(parent, u"是否把数据保存为Excel文件(.xlsx)，拿到装有Excel的电脑上打开？"_s))
        return {};
    const QString suggested = u"导出-"_s + QDateTime::currentDateTime().toString(u"yyyyMMdd-hhmmss"_s) + u".xlsx"_s;
    return chooseFileToSave(parent, u"保存Excel文件"_s, u"Excel 工作簿 (*.xlsx)"_s, u"xlsx"_s, suggested);
}

void TDmFm::ExportToExcel(const ReportRows &rows, int firstField, int lastField, QWidget *parent)
{
    const bool program = Spreadsheet::available();
    if (!program)
        Messages::error(parent, NoSpreadsheet, u"错误"_s);
    const QString file = program ? freshWorkbookName(parent) : workbookNameChosen(parent);
    if (file.isEmpty() || !makeExportFolder(parent))
        return;
    if (!writeWorkbook(rows, firstField, lastField, file, parent))
        return;
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    if (!program)
        Messages::inform(parent, u"已导出到 "_s + QDir::toNativeSeparators(file));
    else if (!Spreadsheet::open(file))
        Messages::error(parent, NoSpreadsheet, u"错误"_s);
}

// The header and the rows into a new workbook, with progress and its cancel button; false (the file
// removed) when it was cancelled or failed, which the operator is told.
bool TDmFm::writeWorkbook(const ReportRows &rows, int firstField, int lastField, const QString &file,
                          QWidget *parent)
{
    const int first = qMax(firstField, 0);
    const int last = qMin(lastField, rows.fieldCount() - 1);

    QStringList header;
    QList<bool> isMoney;
    for (int field = first; field <= last; ++field) {
        header.append(rows.fieldName(field));
        isMoney.append(m_isMoneyColumn && m_isMoneyColumn(rows.fieldName(field)));
    }
    const auto *gridRows = dynamic_cast<const DataGridRows *>(&rows);
    ExportProgress progress(gridRows ? gridRows->rowCount() : 0, parent);
    XlsxWriter writer(file, exportFolder());
    bool written = writer.writeRow(QVariantList(header.cbegin(), header.cend()));
    bool cancelled = false;
    int count = 0;
    rows.forEachRow([&](const QVariantList &row) {
        written = written && writer.writeRow(cells(row, first, last, isMoney));
        cancelled = !progress.step(++count);
        return written && !cancelled;
    });
    const QString readError = gridRows ? gridRows->error() : QString();
    if (cancelled || !written || !readError.isEmpty() || !writer.close([&progress] { progress.keepAnswering(); })) {
        QFile::remove(file);
        if (!cancelled)
            Messages::error(parent, u"导出失败："_s + (readError.isEmpty() ? writer.error() : readError));
        return false;
    }
    return true;
}
