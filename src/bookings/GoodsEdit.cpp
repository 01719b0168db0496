/*
 * Runs the checked update of a 销售库 row and the optional stock log as two steps of one transaction.
 * The update comes first, and each step hands back a failure or nothing.
 */
#include "GoodsEdit.h"

using namespace Qt::StringLiterals;

namespace GoodsEdit {

Booking::Result<Booking::Done> saveSalesGoods(const QSqlDatabase &db, const CheckedSave::Values &read,
                                              const CheckedSave::Values &changed,
                                              const std::optional<QString> &countedBarcode,
                                              const QString &operatorName, const QDateTime &moment)
{
    return Booking::inOneKeyedTransaction(
        db, {}, {u"修改销售商品"_s, operatorName, moment},
            {[&] { return Booking::updateIfUnchanged(db, u"销售库"_s, read, changed); },
             [&]() -> Booking::StepFailure {
                 // Without a counted barcode this step ends as a success, and the update stands
                 // without a log entry.
                 if (!countedBarcode)
                     return std::nullopt;
                 return Booking::logged(db, u"修改库存"_s, u"条形码:"_s + *countedBarcode, operatorName, moment);
             }});
}

} // namespace GoodsEdit
