#pragma once

#include "platform/ListEditor.h"

// 支付方式设置: the ways of payment the sales desk offers besides 现金支付 and 卡内扣除 (微信支付,
// 支付宝, 银行卡, ...). A sale paid any of them is booked as income under its way.
class TPayWayFm : public ListEditor
{
    Q_OBJECT

public:
    explicit TPayWayFm(QWidget *parent = nullptr);
};
