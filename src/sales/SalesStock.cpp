#include "SalesStock.h"

#include "core/LgUt.h"
#include "core/hs.h"
#include "platform/Clock.h"
#include "platform/DatabaseError.h"
#include "platform/Messages.h"

#include <QComboBox>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>

using namespace Qt::StringLiterals;

namespace SalesStock {

QComboBox *nameBox(const QString &column, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(column);
    box->setEditable(true);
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
    const QString typed = box->currentText();
    box->clear();
    QSqlQuery q(TLgFm::instance()->db());
    if (!q.exec(u"select 名称 from "_s + table))
        Messages::databaseError(box->window(), q.lastError());
    while (q.next())
        box->addItem(q.value(0).toString());
    box->setEditText(typed);
}

QString pinyinCode(const QString &name)
{
    QStringEncoder toGbk("GBK");
    const QByteArray gbk = toGbk.encode(name);
    QString code;
    for (qsizetype i = 0; i + 1 < gbk.size(); i += 2)
        code += PinyinInitial(gbk.mid(i, 2));
    return code;
}

bool insertPurchase(const QSqlDatabase &db, const Purchase &p, QString *error)
{
    QSqlQuery q(db);
    q.prepare(u"insert into 进货记录 (条形码, 商品名称, 商品类型, 定价, 进货单价, 进货数量, 折扣, 总金额, "
              "进货日期, 供应商, 管理员, 说明) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
    q.addBindValue(p.barcode);
    q.addBindValue(p.name);
    q.addBindValue(p.goodsType);
    q.addBindValue(p.listPrice.toVariant());
    q.addBindValue(p.unitPrice.toVariant());
    q.addBindValue(p.quantity);
    q.addBindValue(p.discount ? QVariant(*p.discount) : QVariant(QMetaType::fromType<double>()));
    q.addBindValue(p.total.toVariant());
    q.addBindValue(Clock::wholeSeconds(Clock::now()));
    q.addBindValue(p.supplier);
    q.addBindValue(TLgFm::instance()->operatorName());
    q.addBindValue(p.note);
    if (q.exec())
        return true;
    *error = DatabaseError::describe(q.lastError());
    return false;
}

} // namespace SalesStock
