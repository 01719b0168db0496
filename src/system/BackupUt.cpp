#include "BackupUt.h"

#include "core/AdminLogRow.h"
#include "core/DataBackup.h"
#include "core/Session.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/WindowKeys.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Where this installation's data file is, and its key; nothing when the shop works on a server.
struct DataFile
{
    QString path;
    QByteArray key;
    DataBackup::Place place;
};

std::optional<Connection::Target> currentTarget()
{
    return Connection::parse(Session::connectionString(), QFileInfo(Session::settings().path()).absolutePath());
}

std::optional<DataFile> currentDataFile()
{
    const auto target = currentTarget();
    if (!target || target->engine != Connection::Engine::Embedded)
        return std::nullopt;
    return DataFile{target->file, target->password.toUtf8(), DataBackup::Place::of(Session::settings())};
}

// Daily copies still being written. The program's end waits for them (as the application object
// goes): cut off, a copy would leave its part file behind, and the encryption library it is using
// is torn down under it.
QSet<QThread *> &dailyCopies()
{
    static QSet<QThread *> running;
    return running;
}

void waitForDailyCopies()
{
    for (QThread *copy : std::as_const(dailyCopies()))
        copy->wait();
}

QString serverAdvice()
{
    const auto target = currentTarget();
    return u"数据保存在 PostgreSQL 服务器上，请用服务器自己的备份工具 pg_dump 备份，例如:\n"_s
           + (target ? DataBackup::pgDumpCommandText(*target) : u"pg_dump"_s);
}

DataBackup::Result backUpWithWaitCursor(const DataFile &file)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const DataBackup::Result result = DataBackup::backUp(file.path, file.key, file.place);
    QApplication::restoreOverrideCursor();
    return result;
}

} // namespace

namespace Backup {

void backUpNow(QWidget *parent)
{
    const auto file = currentDataFile();
    if (!file) {
        Messages::inform(parent, serverAdvice());
        return;
    }
    const DataBackup::Result result = backUpWithWaitCursor(*file);
    if (result.ok)
        Messages::inform(parent, u"备份完成: "_s + result.file);
    else
        Messages::error(parent, u"备份失败: "_s + result.error);
}

bool backUpBeforeClearing(QWidget *parent)
{
    const auto file = currentDataFile();
    if (!file)
        return true;
    const DataBackup::Result result = backUpWithWaitCursor(*file);
    if (result.ok)
        return true;
    return Messages::ask(parent, u"备份失败: "_s + result.error + u"\n是否不备份继续?"_s);
}

} // namespace Backup

DailyBackup *DailyBackup::startIfDue(QObject *parent)
{
    const auto file = currentDataFile();
    if (!file || DataBackup::hasCopyOf(file->place.folder, Clock::now().date()))
        return nullptr;
    auto *daily = new DailyBackup(parent);
    QThread *worker = QThread::create([daily, file = *file] {
        const DataBackup::Result result = DataBackup::backUp(file.path, file.key, file.place);
        // Told on the owner's thread, where the log and the status bar live.
        QMetaObject::invokeMethod(daily, [daily, result] {
            if (!result.ok) {
                AdminLog::writeNote(u"数据备份失败"_s, result.error);
                Q_EMIT daily->failed(result.error);
            }
            Q_EMIT daily->finished();
        });
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    connect(daily, &QObject::destroyed, worker, [worker] { worker->wait(); });
    static const bool waitedForAtEnd = (qAddPostRoutine(&waitForDailyCopies), true);
    Q_UNUSED(waitedForAtEnd);
    dailyCopies().insert(worker);
    connect(worker, &QObject::destroyed, [worker] { dailyCopies().remove(worker); });
    worker->start(QThread::LowPriority);
    return daily;
}

TRestoreFm::TRestoreFm(QWidget *parent)
    : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"数据恢复"_s);
    buildUi();
    fillList();
}

void TRestoreFm::buildUi()
{
    m_list = new QTableWidget(0, 3, this);
    m_list->setHorizontalHeaderLabels({u"备份时间"_s, u"大小"_s, u"文件"_s});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->verticalHeader()->hide();

    auto *restore = new QPushButton(u"恢复"_s, this);
    auto *close = new QPushButton(u"关闭"_s, this);
    connect(restore, &QPushButton::clicked, this, &TRestoreFm::HuiFu);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    WindowKeys::apply(this, {.cancel = close});
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(restore);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    resize(640, 400);
}

void TRestoreFm::fillList()
{
    const auto file = currentDataFile();
    if (!file)
        return;
    const QList<DataBackup::Copy> copies = DataBackup::copies(file->place.folder);
    m_list->setRowCount(int(copies.size()));
    for (int row = 0; row < copies.size(); ++row) {
        const DataBackup::Copy &c = copies[row];
        m_list->setItem(row, 0, new QTableWidgetItem(c.taken.toString(u"yyyy-MM-dd hh:mm:ss"_s)));
        m_list->setItem(row, 1, new QTableWidgetItem(QLocale::system().formattedDataSize(c.size)));
        m_list->setItem(row, 2, new QTableWidgetItem(c.file));
    }
    if (!copies.isEmpty())
        m_list->selectRow(0);
}

void TRestoreFm::HuiFu()
{
    const auto file = currentDataFile();
    if (!file) {
        Messages::inform(this, serverAdvice());
        return;
    }
    const int row = m_list->currentRow();
    if (row < 0) {
        Messages::inform(this, u"请选择一个备份!"_s);
        return;
    }
    const QString copy = m_list->item(row, 2)->text();
    if (!Messages::ask(this, u"用 "_s + m_list->item(row, 0)->text()
                                 + u" 的备份替换当前的数据吗?\n当前的数据会另存为一份备份。"_s))
        return;
    // This program lets go of the file too; the replacement waits for no one.
    Session::close();
    const DataBackup::Result result = DataBackup::restore(file->path, file->key, copy, file->place);
    if (!result.ok) {
        Session::open();
        Messages::error(this, u"恢复失败: "_s + result.error);
        fillList();
        return;
    }
    Messages::inform(this, u"数据已恢复，请重新启动软件。"_s);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}
