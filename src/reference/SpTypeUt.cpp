/*
 * Sets up a ListEditor on the table 商品类型 with four columns in the grid and a box for each of them.
 * reservedName and reservedMessage keep the row 普通 from being deleted.
 */
#include "SpTypeUt.h"

#include "core/ShopLists.h"

#include <QFormLayout>

using namespace Qt::StringLiterals;

TSpTypeFm::TSpTypeFm(QWidget *parent)
    : ListEditor(onShopTable({.caption = u"商品类型设置"_s,
                              .table = u"商品类型"_s,
                              .nameColumn = u"名称"_s,
                              .gridColumns = {u"名称"_s, u"每日租金"_s, u"押金"_s, u"租期"_s},
                              .requiredMessage = u"请填写完整！"_s,
                              .reservedName = u"普通"_s,
                              .reservedMessage = u"(普通)不能删除！"_s}),
                 parent)
{
    auto *form = new QFormLayout;
    addBox({.column = u"名称"_s, .label = u"名称"_s, .required = true}, form);
    // Rent and deposit are required amounts, unlike the whole number of days below, which may stay
    // empty.
    addBox({u"每日租金"_s, u"每日租金"_s, ListBox::Kind::Amount, true}, form);
    addBox({u"押金"_s, u"押金"_s, ListBox::Kind::Amount, true}, form);
    // Empty: items of the type have no due date.
    addBox({u"租期"_s, u"租期(天)"_s, ListBox::Kind::Whole}, form);
    layOut(form);
    start();
}
