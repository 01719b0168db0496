/*
 * Builds and fills the name drop-downs and makes bold labels. A box from nameBox starts empty and
 * gets its entries when fillNames is called with a list table.
 */
#include "SalesStock.h"

#include "core/Session.h"
#include "platform/Messages.h"

#include <QComboBox>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace SalesStock {

QComboBox *nameBox(const QString &column, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(column);
    box->setEditable(true);
    // Without this, pressing Enter would add the typed text to the list.
    box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

QLabel *requiredLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

void fillNames(QComboBox *box, const QString &table)
{
    // Clearing the box also clears its edit text, so the text is saved first and put back after
    // the refill.
    const QString typed = box->currentText();
    box->clear();
    QSqlQuery q(Session::db());
    if (!q.exec(u"select 名称 from "_s + table))
        Messages::databaseError(box->window(), q.lastError());
    while (q.next())
        box->addItem(q.value(0).toString());
    box->setEditText(typed);
}

} // namespace SalesStock
