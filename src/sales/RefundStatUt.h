#pragma once

#include "platform/RecordWindow.h"

// 退货记录: the customer returns found by item, member, order number and date.
class TRefundStatFm : public RecordWindow
{
    Q_OBJECT

public:
    explicit TRefundStatFm(QWidget *parent = nullptr);
};
