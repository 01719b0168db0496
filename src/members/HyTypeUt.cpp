/*
 * Configures the shared list editor for the table 会员类型: the description given to the base class
 * names the table, its grid columns and the reserved type, and the constructor then builds the
 * form of boxes and switches.
 */
#include "HyTypeUt.h"

#include "core/ShopLists.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>

using namespace Qt::StringLiterals;

THyTypeFm::THyTypeFm(QWidget *parent)
    : ListEditor(onShopTable({.caption = u"会员类型设置"_s,
                              .table = u"会员类型"_s,
                              .nameColumn = u"名称"_s,
                              .gridColumns = {u"名称"_s, u"可借数量"_s, u"折扣"_s, u"开户费"_s},
                              .requiredMessage = u"请填写完整！"_s,
                              .reservedName = u"散客"_s,
                              .reservedMessage = u"散客类型不能删除!"_s,
                              .lockReservedName = true}),
                 parent)
{
    auto *form = new QFormLayout;
    addBox({.column = u"名称"_s, .label = u"名称"_s, .required = true}, form);
    addBox({u"可借数量"_s, u"可借数量"_s, ListBox::Kind::Whole, false, u"999"_s}, form);
    addBox({u"折扣"_s, u"折扣"_s, ListBox::Kind::Factor, false, u"1"_s}, form);
    addBox({u"开户费"_s, u"开户费"_s, ListBox::Kind::Amount, false, u"0"_s}, form);
    auto *switches = new QHBoxLayout;
    for (const QString &column : {u"有效期限制"_s, u"归还时租金卡内扣除"_s, u"免押金"_s})
        switches->addWidget(makeCheckBox(column, column, this));
    form->addRow(switches);
    layOut(form);
    // Called from this constructor's body, not the base class's, so virtual calls made on the way
    // already reach the newRowValues() below.
    start();
}

// Every switch of a new type starts off; the operator ticks what applies.
QList<std::pair<QString, QVariant>> THyTypeFm::newRowValues() const
{
    // 免租金 has no check box in the constructor, yet it gets its starting value here with the
    // others.
    return {{u"免租金"_s, false}, {u"有效期限制"_s, false}, {u"归还时租金卡内扣除"_s, false}, {u"免押金"_s, false}};
}
