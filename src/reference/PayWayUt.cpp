/*
 * Sets up a ListEditor on the table 支付方式 with one required name box; the box is added before
 * layOut(), and start() comes last.
 */
#include "PayWayUt.h"

#include "core/ShopLists.h"

#include <QFormLayout>

using namespace Qt::StringLiterals;

TPayWayFm::TPayWayFm(QWidget *parent)
    : ListEditor(onShopTable({.caption = u"支付方式设置"_s,
                              .table = u"支付方式"_s,
                              .nameColumn = u"名称"_s,
                              .requiredMessage = u"请填写完整！"_s}),
                 parent)
{
    auto *form = new QFormLayout;
    addBox({.column = u"名称"_s, .label = u"名称"_s, .required = true}, form);
    layOut(form);
    start();
}
