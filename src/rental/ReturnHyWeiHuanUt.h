#pragma once

#include "rental/UnreturnedList.h"

// 未还信息 of the return desk: the customer's open rental records.
class TReturnHyWeiHuanFm : public UnreturnedListWindow
{
    Q_OBJECT

public:
    explicit TReturnHyWeiHuanFm(const QString &cardNumber, QWidget *parent = nullptr);
};
