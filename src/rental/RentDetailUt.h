#pragma once

#include "platform/RecordWindow.h"

// 出租记录: the rentals found by order number, item, member and the rental and return dates; still out or returned, never both at once.
// A return booked by mistake lately can be taken back here (撤销归还).
class TRentDetailFm : public RecordWindow
{
    Q_OBJECT

public:
    explicit TRentDetailFm(QWidget *parent = nullptr);

    // 撤销归还 of the current row: asks first, then books it and lists the rows anew.
    void undoReturn();

    // How many days back a return may be taken back ([part2] CheXiaoGuiHuanTianShu of de.ini; 0: today only).
    static int undoDays();
};
