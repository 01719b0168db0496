#include "BackupUt.h"

#include "core/AdminLogRow.h"
#include "core/DataBackup.h"
#include "core/Session.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Restart.h"
#include "platform/WindowKeys.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QThread>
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

DataBackup::Result backUpWithWaitCursor(const DataFile &file, DataBackup::Kind kind)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const DataBackup::Result result = DataBackup::backUp(file.path, file.key, file.place, kind);
    QApplication::restoreOverrideCursor();
    return result;
}

// The daily copy's outcome in the administrator log: a failure, and what makes the backups less safe
// than the shop thinks (a missing mirror folder is only told: a stick left out would fill the log).
void logDailyCopy(const DataBackup::Result &result)
{
    if (!result.ok) {
        AdminLog::writeNote(u"数据备份失败"_s, result.error);
        return;
    }
    const QStringList notices = DataBackup::notices(result);
    if (result.futureCopies > 0)
        AdminLog::writeNote(u"备份时间在未来"_s, notices.first());
    if (result.mirror == DataBackup::Result::Mirror::Failed)
        AdminLog::writeNote(u"镜像备份失败"_s, result.mirrorError);
}

// Sizes as the shop reads them: 字节 up to a kilobyte, then KB, MB and GB with one decimal.
QString copySizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + u" 字节"_s;
    double value = double(bytes) / 1024;
    QString unit = u"KB"_s;
    for (const QString &larger : {u"MB"_s, u"GB"_s}) {
        if (value < 1024)
            break;
        value /= 1024;
        unit = larger;
    }
    return QString::number(value, 'f', 1) + u' ' + unit;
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
    const DataBackup::Result result = backUpWithWaitCursor(*file, DataBackup::Kind::ByHand);
    if (result.ok)
        Messages::inform(parent, (QStringList{u"备份完成: "_s + result.file} + DataBackup::notices(result)).join(u'\n'));
    else
        Messages::error(parent, u"备份失败: "_s + result.error);
}

bool backUpBeforeClearing(QWidget *parent)
{
    const auto file = currentDataFile();
    if (!file)
        return true;
    const DataBackup::Result result = backUpWithWaitCursor(*file, DataBackup::Kind::BeforeCleanUp);
    if (result.ok)
        return true;
    return Messages::ask(parent, u"备份失败: "_s + result.error + u"\n是否不备份继续?"_s);
}

} // namespace Backup

DailyBackup *DailyBackup::startIfDue(QObject *parent)
{
    const auto file = currentDataFile();
    if (!file)
        return nullptr;
    DataBackup::removeLeftovers(file->path, file->place);
    if (DataBackup::hasDailyCopyOf(file->place.folder, Clock::now().date()))
        return nullptr;
    auto *daily = new DailyBackup(parent);
    QThread *worker = QThread::create([daily, file = *file] {
        const DataBackup::Result result = DataBackup::backUp(file.path, file.key, file.place, DataBackup::Kind::Daily);
        // Told on the owner's thread, where the log and the status bar live.
        QMetaObject::invokeMethod(daily, [daily, result] {
            logDailyCopy(result);
            if (!result.ok)
                Q_EMIT daily->failed(result.error);
            else if (const QStringList notices = DataBackup::notices(result); !notices.isEmpty())
                Q_EMIT daily->noticed(notices.join(u' '));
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
    m_list = new QTableWidget(0, ColumnCount, this);
    m_list->setHorizontalHeaderLabels({u"备份时间"_s, u"类型"_s, u"大小"_s, u"位置"_s, u"文件"_s});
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
    const QList<DataBackup::Copy> copies = DataBackup::copies(file->place);
    m_list->setRowCount(int(copies.size()));
    for (int row = 0; row < copies.size(); ++row) {
        const DataBackup::Copy &c = copies[row];
        const QStringList texts = {c.taken.toString(u"yyyy-MM-dd hh:mm:ss"_s),
                                   DataBackup::kindText(c.kind) + (c.inFuture ? u"（时间在未来）"_s : QString()),
                                   copySizeText(c.size), c.inMirror ? u"镜像文件夹"_s : u"备份文件夹"_s, c.file};
        for (int column = 0; column < ColumnCount; ++column)
            m_list->setItem(row, column, new QTableWidgetItem(texts[column]));
    }
    // Every time whole, every kind and size readable; the file takes the rest.
    m_list->resizeColumnsToContents();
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
    const QString copy = m_list->item(row, FileColumn)->text();
    if (!Messages::ask(this, u"用 "_s + m_list->item(row, TimeColumn)->text()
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
    Messages::inform(this, u"数据已恢复，软件将重新启动。"_s);
    if (!Restart::closeAndStartAgain())
        Messages::error(nullptr, u"无法重新启动软件，请手动启动。"_s);
}
