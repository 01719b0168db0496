/*
 * Sets up a ListEditor on the table 存放位置 with one required name box; keepOneRow is what holds the
 * last row back from deletion. The box is added before layOut(), and start() comes last.
 */
#include "PlaceUt.h"

#include "core/ShopLists.h"

#include <QFormLayout>

using namespace Qt::StringLiterals;

TPlaceFm::TPlaceFm(QWidget *parent)
    : ListEditor(onShopTable({.caption = u"存放位置名设置"_s,
                              .table = u"存放位置"_s,
                              .nameColumn = u"名称"_s,
                              .requiredMessage = u"请填写完整！"_s,
                              .keepOneRow = true}),
                 parent)
{
    auto *form = new QFormLayout;
    addBox({.column = u"名称"_s, .label = u"名称"_s, .required = true}, form);
    layOut(form);
    start();
}
