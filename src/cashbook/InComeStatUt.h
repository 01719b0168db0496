#pragma once

#include "platform/RecordWindow.h"

// 收入状况统计: the income bookings, today's when it opens, found by card, name, remark and date.
class TInComeStatFm : public RecordWindow
{
    Q_OBJECT

public:
    explicit TInComeStatFm(QWidget *parent = nullptr);
};
