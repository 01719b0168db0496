/*
 * Builds the administrator editor on top of ListEditor: the constructor hands the base a
 * description of the 管理员 table, adds a name box and a block of permission check boxes, places the
 * base's grid and tool bar, and then calls start(). The check boxes come from the fixed list of
 * offered flags, while a new row is filled from Schema::permissionColumns(), so the two lists may
 * differ.
 */
#include "AdminUt.h"

#include "core/Schema.h"
#include "core/Session.h"
#include "core/ShopLists.h"
#include "platform/PasswordHash.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The flags the editor offers, in the order they are laid out. 供应商信息 and 供应商货款管理 are
// not offered and keep what the row holds.
const QStringList &offeredFlags()
{
    static const QStringList flags = {
        u"会员类型"_s, u"管理员权限设置"_s, u"商品类型"_s, u"出租库查看"_s, u"出租库删除"_s,
        u"出租库修改"_s, u"会员库查看"_s, u"会员库删除"_s, u"会员库修改"_s, u"销售库查看"_s,
        u"销售库删除"_s, u"销售库修改"_s, u"清理数据"_s, u"收入状况统计"_s, u"管理员日志"_s,
        u"销售库库存修改"_s, u"系统信息"_s, u"销售出租互转"_s, u"修改会员卡内金额"_s, u"顾客退货"_s,
        u"销售时修改价格"_s, u"出租时修改押金"_s, u"归还时修改租金"_s, u"撤销归还"_s,
    };
    return flags;
}

// Column name and caption go to the check box separately, so 系统信息 is shown as 系统信息设置 and still
// passed on as 系统信息.
QString captionOf(const QString &flag)
{
    return flag == u"系统信息"_s ? u"系统信息设置"_s : flag;
}

} // namespace

TAdminFm::TAdminFm(QWidget *parent)
    : ListEditor(onShopTable({.caption = u"管理员权限设置"_s,
                              .table = u"管理员"_s,
                              .nameColumn = u"AdminName"_s,
                              .gridColumns = {u"AdminName"_s},
                              .requiredMessage = u"请填写名称！"_s,
                              .reservedName = u"超级管理员"_s,
                              .reservedMessage = u"超级管理员不能删除!"_s}),
                 parent)
{
    auto *nameGroup = new QGroupBox(u"名称"_s, this);
    QFont bold = nameGroup->font();
    bold.setBold(true);
    nameGroup->setFont(bold);
    QLineEdit *name = makeBox({.column = u"AdminName"_s, .label = u"名称"_s, .required = true}, nameGroup);
    name->setFont(font());
    (new QVBoxLayout(nameGroup))->addWidget(name);

    auto *side = new QVBoxLayout;
    side->addWidget(nameGroup);
    side->addWidget(toolBar());
    side->addStretch();
    auto *lower = new QHBoxLayout;
    lower->addWidget(grid(), 1);
    lower->addLayout(side);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(buildFlags());
    layout->addLayout(lower, 1);
    resize(760, 520);
    // Last, when the name box and the check boxes exist and everything is laid out.
    start();
}

QWidget *TAdminFm::buildFlags()
{
    auto *group = new QGroupBox(this);
    auto *grid = new QGridLayout(group);
    constexpr int PerLine = 6;
    const QStringList &flags = offeredFlags();
    for (qsizetype i = 0; i < flags.size(); ++i)
        grid->addWidget(makeCheckBox(flags[i], captionOf(flags[i]), group), int(i / PerLine), int(i % PerLine));
    return group;
}

// A new account has the default password and, of all the flags, only 会员类型.
QList<std::pair<QString, QVariant>> TAdminFm::newRowValues() const
{
    QList<std::pair<QString, QVariant>> values{
        {u"pwd"_s, PasswordHash::hash(Session::installation().defaultAdminPassword)}};
    // Each permission column gets an explicit value, also one without a check box: true for 会员类型,
    // false for the others.
    for (const QString &flag : Schema::permissionColumns())
        values.append({flag, flag == u"会员类型"_s});
    return values;
}
