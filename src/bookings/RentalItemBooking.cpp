/*
 * Enters one rental item per barcode, with a single prepared insert run in a loop inside a keyed
 * transaction. Everything but the barcode is the same for the whole set. The first barcode that
 * fails ends the entry before the commit, so the volumes inserted ahead of it are undone.
 */
#include "RentalItemBooking.h"

#include "platform/Clock.h"
#include "platform/DatabaseError.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace RentalItemBooking {

namespace {

// The order must match the column list in enter(), as values are bound by position. A missing
// picture becomes a NULL of byte array type.
QVariantList rentalItemValues(const QString &barcode, const Goods &goods, const QString &operatorName,
                              const QDateTime &moment)
{
    return {barcode, goods.title, goods.type, goods.searchCode, goods.listPrice.toVariant(), goods.author,
            goods.place, goods.publisher, goods.supplier, goods.introduction, u"待租"_s, 0,
            Clock::midnight(moment.date()), operatorName, QString(u""_s),
            goods.picture.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(goods.picture)};
}

} // namespace

Booking::Result<Booking::Done> enter(const QSqlDatabase &db, const Goods &goods, const QString &operatorName,
                                     const QDateTime &moment, const QString &attemptKey)
{
    // Made before the transaction, so that it is let go only after the rollback.
    QSqlQuery q(db);
    Booking::KeyedTransaction transaction(db, attemptKey);
    if (transaction.failure())
        return *transaction.failure();
    if (transaction.earlier())
        return Booking::Done{};
    q.prepare(u"insert into 出租库 (条形码, 商品名称, 商品类型, py, 定价, 作者, 存放位置, 出版社, 供应商, "
              "简介, 状态, 借出次数, 登记日期, 登记人, 介质, pic) "
              "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
    for (const QString &barcode : goods.barcodes) {
        const QVariantList values = rentalItemValues(barcode, goods, operatorName, moment);
        // Each pass binds all positions anew, so nothing of the previous volume is left in the
        // statement.
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values[i]);
        if (q.exec())
            continue;
        // Also reached when the list itself names a barcode twice: of A, B, A the third insert
        // fails and none is kept.
        if (DatabaseError::classify(q.lastError()) == DatabaseError::Kind::Duplicate)
            return Booking::conflict(u"条形码 "_s + barcode + u" 已经存在，没有保存任何商品!"_s);
        return Booking::fromDatabase(q.lastError());
    }
    q.finish();
    if (auto failure = transaction.commit({u"出租商品录入"_s, operatorName, moment}))
        return *failure;
    return Booking::Done{};
}

} // namespace RentalItemBooking
