#pragma once

#include "rental/UnreturnedList.h"

// 未还信息 of the rental desk: the customer's open rental records.
class TRentHyWeiHuanFm : public UnreturnedListWindow
{
    Q_OBJECT

public:
    explicit TRentHyWeiHuanFm(const QString &cardNumber, QWidget *parent = nullptr);
};
