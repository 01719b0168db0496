/*
 * Sets up a ListEditor on the table 供应商: the constructor names the table and its grid columns,
 * adds one box per editable column to a form, then lays the form out and starts the editor.
 */
#include "ProvideComUt.h"

#include "core/ShopLists.h"

#include <QFormLayout>

using namespace Qt::StringLiterals;

TProvideComFm::TProvideComFm(QWidget *parent)
    : ListEditor(onShopTable({.caption = u"供应商信息"_s,
                              .table = u"供应商"_s,
                              .nameColumn = u"名称"_s,
                              .gridColumns = {u"名称"_s, u"联系方式"_s, u"联系人"_s, u"所欠货款"_s},
                              .requiredMessage = u"请填写名称！"_s}),
                 parent)
{
    auto *form = new QFormLayout;
    // Marked as required, which goes with the requiredMessage given above.
    addBox({.column = u"名称"_s, .label = u"名称"_s, .required = true}, form);
    // For these columns the name in the table also serves as the label.
    for (const QString &column : {u"地址"_s, u"联系人"_s, u"联系方式"_s})
        addBox({.column = column, .label = column}, form);
    // What is owed may also be a credit, so the box takes a minus sign.
    addBox({u"所欠货款"_s, u"所欠货款"_s, ListBox::Kind::SignedAmount, false, u"0"_s}, form);
    layOut(form);
    start();
}
