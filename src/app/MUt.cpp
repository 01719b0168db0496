/*
 * Builds the main window from one table of commands and runs whatever the operator picks there.
 * Each row of commands() becomes a menu action; tool buttons trigger those same actions, so both
 * ways lead through run(), which tests the operator's permission before opening anything. The
 * menus have to be built before the tool bar, which looks its actions up by text. After login
 * showForOperator fills the title and status bar from Session, starts the daily backup if one is
 * due and shows the window. Leaving goes through closeEvent, where m_exitConfirmed keeps the
 * question from being asked twice.
 */
#include "MUt.h"

#include "app/AboutUt.h"
#include "app/HelpUt.h"
#include "cashbook/InComeStatUt.h"
#include "cashbook/PayUt.h"
#include "cashbook/ProvideComUt.h"
#include "cashbook/ShouZhiTypeUt.h"
#include "cashbook/ZhiChuStatUt.h"
#include "cashbook/ZhiChuUt.h"
#include "core/Session.h"
#include "members/HyChongZhiUt.h"
#include "members/HyKuUt.h"
#include "members/HyTypeUt.h"
#include "platform/Messages.h"
#include "platform/Modal.h"
#include "platform/Restart.h"
#include "platform/ToolCommand.h"
#include "reference/MediumUt.h"
#include "reference/PayWayUt.h"
#include "reference/PlaceUt.h"
#include "reference/SpTypeUt.h"
#include "rental/OverdueUt.h"
#include "rental/RentDetailUt.h"
#include "rental/RentKuUt.h"
#include "rental/RentUt.h"
#include "rental/ReturnUt.h"
#include "sales/CustomerRefundUt.h"
#include "sales/PurchaseRecordUt.h"
#include "sales/RefundStatUt.h"
#include "sales/SaleDetailUt.h"
#include "sales/SaleKuUt.h"
#include "sales/SaleUt.h"
#include "system/AdminLogUt.h"
#include "system/AdminUt.h"
#include "system/BackupUt.h"
#include "system/ChangeAdminPwdUt.h"
#include "system/CleandataUt.h"
#include "system/DataImportUt.h"
#include "system/DataCheckUt.h"
#include "system/SetDataUt.h"
#include "system/ShopAuditUt.h"
#include "system/SysInfoSetUt.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

const QString NoRight = u"没有权限!"_s;

// Gives every window class the same callable form, so that the command table can hold them beside
// its lambdas. The window is created only when the callable runs, not when the table is built.
template <class Window>
std::function<void(QWidget *)> opener()
{
    return [](QWidget *owner) { Modal::open<Window>(owner); };
}

// The caption is what the button shows, while item is the menu text its action is found by. They
// may differ: the button 会员资料 runs the menu item 会员库.
struct ToolButton
{
    QString caption;
    QString item;
    QString themeIcon;
    QStyle::StandardPixmap icon;
};

const QList<ToolButton> &toolButtons()
{
    static const QList<ToolButton> buttons = {
        {u"出租"_s, u"出租"_s, u"go-next"_s, QStyle::SP_ArrowForward},
        {u"归还"_s, u"归还"_s, u"go-previous"_s, QStyle::SP_ArrowBack},
        {u"销售"_s, u"销售"_s, u"emblem-package"_s, QStyle::SP_DialogApplyButton},
        {u"出租库"_s, u"出租库"_s, u"system-file-manager"_s, QStyle::SP_DirIcon},
        {u"销售库"_s, u"销售库"_s, u"emblem-documents"_s, QStyle::SP_DirHomeIcon},
        {u"会员资料"_s, u"会员库"_s, u"system-users"_s, QStyle::SP_FileDialogContentsView},
        {u"出租记录"_s, u"出租记录"_s, u"document-open-recent"_s, QStyle::SP_FileDialogDetailedView},
        {u"销售记录"_s, u"销售记录"_s, u"accessories-text-editor"_s, QStyle::SP_FileDialogListView},
        {u"会员充值"_s, u"会员充值"_s, u"contact-new"_s, QStyle::SP_DriveHDIcon},
        {u"退出"_s, u"退出"_s, u"application-exit"_s, QStyle::SP_DialogCloseButton},
    };
    return buttons;
}

} // namespace

TMFm::TMFm(QWidget *parent)
    : QMainWindow(parent)
{
    // The window deletes itself once a close is accepted, so it must be created with new and not
    // used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    // The order matters: buildToolBar searches m_actions, which buildMenus fills.
    buildMenus();
    buildToolBar();
    buildStatusBar();
}

// Rows of one menu must stand together, since buildMenus starts a new menu whenever the name
// changes. The item text is also the key for action(), so renaming an item used by a tool button
// means changing toolButtons() as well. An empty flag leaves the command open to every operator.
QList<TMFm::Command> TMFm::commands()
{
    const QString sys = u"系统管理"_s, work = u"基本业务"_s, ref = u"基本资料设置"_s,
                  query = u"查询统计"_s, stock = u"库管理"_s, help = u"帮助"_s;
    // One flag can guard several commands: 系统信息 covers both 系统信息设置 and 支付方式, and 清理数据 covers
    // backup, restore, import and more. The cast in the 退出 row holds because run() passes the main
    // window itself as owner.
    return {
        {sys, u"系统信息设置"_s, u"系统信息"_s, NoRight, opener<TSysInfoSetFM>()},
        {sys, u"管理员权限设置"_s, u"管理员权限设置"_s, NoRight, opener<TAdminFm>()},
        {sys, u"管理员日志"_s, u"管理员日志"_s, NoRight, opener<TAdminLogFm>()},
        {sys, u"管理员密码修改 "_s, {}, {}, opener<TChangeAdminPwdFm>()},
        {sys, u"供应商信息"_s, u"供应商信息"_s, NoRight, opener<TProvideComFm>()},
        {sys, u"初始化数据[慎重]"_s, u"清理数据"_s, NoRight, opener<TCleanDataFm>()},
        {sys, u"数据备份"_s, u"清理数据"_s, NoRight, [](QWidget *w) { Backup::backUpNow(w); }},
        {sys, u"数据恢复"_s, u"清理数据"_s, NoRight, opener<TRestoreFm>()},
        {sys, u"数据检查"_s, u"清理数据"_s, NoRight, opener<TShopAuditFm>()},
        {sys, u"数据导入"_s, u"清理数据"_s, NoRight, opener<TDataImportFm>()},
        {sys, u"数据库设置[慎重]"_s, u"清理数据"_s, u"没有管理员权限!"_s, opener<TSetDataFm>()},
        {sys, u"退出"_s, {}, {}, [](QWidget *w) { static_cast<TMFm *>(w)->exitCommand(); }},
        {work, u"出租"_s, {}, {}, opener<TRentFm>()},
        {work, u"归还"_s, {}, {}, opener<TReturnFm>()},
        {work, u"销售"_s, {}, {}, opener<TSaleFm>()},
        {work, u"会员充值"_s, {}, {}, opener<THyChongZhiFm>()},
        {work, u"收费"_s, {}, {}, opener<TPayFm>()},
        {work, u"支出"_s, {}, {}, opener<TZhiChuFm>()},
        {work, u"顾客退货"_s, u"顾客退货"_s, NoRight, opener<TCustomerRefundFm>()},
        {ref, u"存放位置"_s, {}, {}, opener<TPlaceFm>()},
        {ref, u"会员类型"_s, u"会员类型"_s, NoRight, opener<THyTypeFm>()},
        {ref, u"商品类型"_s, u"商品类型"_s, NoRight, opener<TSpTypeFm>()},
        {ref, u"介质"_s, {}, {}, opener<TMediumFm>()},
        {ref, u"收支类型"_s, {}, {}, opener<TShouZhiTypeFm>()},
        {ref, u"支付方式"_s, u"系统信息"_s, NoRight, opener<TPayWayFm>()},
        {query, u"出租记录"_s, {}, {}, opener<TRentDetailFm>()},
        {query, u"逾期未还"_s, {}, {}, opener<TOverdueFm>()},
        {query, u"销售记录"_s, {}, {}, opener<TSaleDetailFm>()},
        {query, u"进货记录"_s, {}, {}, opener<TPurchaseRecordFm>()},
        {query, u"退货记录"_s, {}, {}, opener<TRefundStatFm>()},
        {query, u"收入统计"_s, u"收入状况统计"_s, NoRight, opener<TInComeStatFm>()},
        {query, u"支出统计"_s, {}, {}, opener<TZhiChuStatFm>()},
        {query, u"数据盘点"_s, {}, {}, opener<TDataCheckFm>()},
        {stock, u"会员库"_s, u"会员库查看"_s, NoRight, opener<THyKuFm>()},
        {stock, u"出租库"_s, u"出租库查看"_s, NoRight, opener<TRentKuFm>()},
        {stock, u"销售库"_s, u"销售库查看"_s, NoRight, opener<TSaleKuFm>()},
        {help, u"使用帮助"_s, {}, {}, [](QWidget *w) { Help::open(w); }},
        {help, u"关于"_s, {}, {}, opener<TAboutFm>()},
    };
}

void TMFm::buildMenus()
{
    QMenu *menu = nullptr;
    for (const Command &command : commands()) {
        // Compares with the menu added last only. After the 系统管理 rows the first 基本业务 row differs
        // and opens the second menu; a 系统管理 row placed further down would open another menu of
        // that name.
        if (!menu || menu->title() != command.menu)
            menu = menuBar()->addMenu(command.menu);
        QAction *action = menu->addAction(command.item);
        // An empty one would be a window this program does not have yet.
        action->setEnabled(bool(command.open));
        // The command is captured by value, because the list returned by commands() is gone once
        // the loop ends.
        connect(action, &QAction::triggered, this, [this, command] { run(command); });
        m_actions.append(action);
    }
}

void TMFm::buildToolBar()
{
    QToolBar *bar = addToolBar(u"工具栏"_s);
    bar->setMovable(false);
    bar->setIconSize(QSize(32, 32));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (const ToolButton &b : toolButtons()) {
        // The result is used without a null test, so every item in toolButtons() must match a menu
        // item exactly.
        QAction *menuAction = action(b.item);
        auto *button = new QToolButton(bar);
        button->setText(b.caption);
        button->setIcon(commandIcon(b.themeIcon, b.icon, this));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setFixedSize(59, 52);
        // Copied once, at this moment; enabling or disabling the action later does not reach the
        // button.
        button->setEnabled(menuAction->isEnabled());
        // Going through the action keeps the permission check of run() in force for the buttons
        // too.
        connect(button, &QToolButton::clicked, menuAction, &QAction::trigger);
        bar->addWidget(button);
    }
}

void TMFm::buildStatusBar()
{
    // The numbers are pixel widths. The first three panels get 150, 200 and 300 as fixed widths;
    // the fourth takes 200 as its minimum and, with stretch 1, grows with the window.
    for (int width : {150, 200, 300, 200}) {
        auto *panel = new QLabel(this);
        // The last panel (web and e-mail) takes what the others leave.
        const bool last = m_panels.size() == 3;
        if (last)
            panel->setMinimumWidth(width);
        else
            panel->setFixedWidth(width);
        statusBar()->addWidget(panel, last ? 1 : 0);
        m_panels.append(panel);
    }
    m_backupNotice = new QLabel(this);
    m_backupNotice->setStyleSheet(u"color: #b00000;"_s);
    // Takes room only once there is something to say.
    m_backupNotice->hide();
    // A permanent widget sits at the right end and is not covered by temporary status messages.
    statusBar()->addPermanentWidget(m_backupNotice);
}

// Matches the whole text, spaces included, and returns the first hit, or null when there is none.
// Two items with equal text would leave the second out of reach.
QAction *TMFm::action(const QString &item) const
{
    for (QAction *a : m_actions) {
        if (a->text() == item)
            return a;
    }
    return nullptr;
}

// value() gives a null pointer for an index out of range, so panel 4 or -1 yields an empty string.
QString TMFm::statusText(int panel) const
{
    return m_panels.value(panel) ? m_panels[panel]->text() : QString();
}

QString TMFm::backupNotice() const
{
    return m_backupNotice->text();
}

// Needs a logged-in operator, since the name and shop texts are read from Session here and not
// followed afterwards.
void TMFm::showForOperator()
{
    const Session::ShopTexts &shop = Session::shop();
    setWindowTitle(shop.softName);
    m_panels[0]->setText(u"管理员: "_s + Session::operatorName());
    m_panels[1]->setText(shop.company);
    m_panels[2]->setText(shop.tel);
    m_panels[3]->setText(u"网址: "_s + shop.web + u"   邮件: "_s + shop.email);
    startDailyBackup();
    // Fill the screen also where no window manager maximises (a bare X server, a kiosk session).
    setGeometry(screen()->availableGeometry());
    showMaximized();
}

// The day's copy of the data file; a failure, or what makes the copies less safe, is told once, in the
// status bar (and the log).
void TMFm::startDailyBackup()
{
    DailyBackup *daily = DailyBackup::startIfDue(this);
    if (!daily)
        return;
    // Both signals write to the same label, so a later message replaces an earlier one.
    const auto tell = [this](const QString &text) {
        m_backupNotice->setText(text);
        m_backupNotice->show();
    };
    connect(daily, &DailyBackup::failed, this, [tell](const QString &why) { tell(u"今日数据备份失败: "_s + why); });
    connect(daily, &DailyBackup::noticed, this, tell);
    // Deletion waits for the event loop, so the object is not destroyed while it is still emitting
    // its signal.
    connect(daily, &DailyBackup::finished, daily, &QObject::deleteLater);
}

// The right is tested at each call, not when the menus are built, so items stay enabled for
// operators who lack it. Choosing 出租库 without the right 出租库查看 shows 没有权限! and opens nothing.
void TMFm::run(const Command &command)
{
    if (!command.flag.isEmpty() && !Session::can(command.flag)) {
        Messages::inform(this, command.refusal);
        return;
    }
    // Calling an empty std::function would throw, hence the test.
    if (command.open)
        command.open(this);
}

void TMFm::exitCommand()
{
    if (!Messages::ask(this, u"确认要退出吗?"_s, u"请确认"_s))
        return;
    // Must be set before close(), which calls closeEvent at once and would otherwise ask the same
    // question again.
    m_exitConfirmed = true;
    close();
    QApplication::quit();
}

void TMFm::closeEvent(QCloseEvent *event)
{
    // The tests run from left to right, so the question appears only when the exit is not yet
    // confirmed and no restart is under way.
    if (m_exitConfirmed || Restart::isUnderway() || Messages::ask(this, u"确认要退出吗?"_s, u"请确认"_s)) {
        // Remembered so that a further close event during shutdown is accepted without asking.
        m_exitConfirmed = true;
        event->accept();
        return;
    }
    // Ignoring the event keeps the window open, and the flag stays false, so the next attempt asks
    // again.
    event->ignore();
}
