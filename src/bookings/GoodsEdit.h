#pragma once

#include "bookings/Booking.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// Edits of a goods row of the sales stock that a window read earlier.
namespace GoodsEdit {

// Stores the changed columns while the row still holds what was read (a Conflict when another
// counter changed it meanwhile); a counted stock among them is logged as 修改库存 of that barcode.
Booking::Result<Booking::Done> saveSalesGoods(const QSqlDatabase &db, const CheckedSave::Values &read,
                                              const CheckedSave::Values &changed,
                                              const std::optional<QString> &countedBarcode,
                                              const QString &operatorName, const QDateTime &moment);

} // namespace GoodsEdit
