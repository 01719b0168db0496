#pragma once

#include "platform/Money.h"
#include "platform/RecordWindow.h"

#include <QList>
#include <utility>

// 收入状况统计: the income bookings, today's when it opens, found by card, name, remark and date, with
// the way each was paid and the total of each way.
class TInComeStatFm : public RecordWindow
{
    Q_OBJECT

public:
    explicit TInComeStatFm(QWidget *parent = nullptr);

    // The rows listed now (filters included), summed per way of payment, in the order first met;
    // nothing when the rows could not be read (error says why).
    std::optional<QList<std::pair<QString, Money>>> totalsByPayment(QString *error) const;
    // 按支付方式合计: tells the totals.
    void showTotalsByPayment();
};
