#pragma once

#include "platform/RecordWindow.h"

// 出租记录: the rentals found by order number, item, member and the rental and return dates; still out or returned, never both at once.
class TRentDetailFm : public RecordWindow
{
    Q_OBJECT

public:
    explicit TRentDetailFm(QWidget *parent = nullptr);
};
