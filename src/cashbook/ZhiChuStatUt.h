#pragma once

#include "platform/RecordWindow.h"

// 支出统计: the expenditure bookings, today's when it opens, found by name, remark and date.
class TZhiChuStatFm : public RecordWindow
{
    Q_OBJECT

public:
    explicit TZhiChuStatFm(QWidget *parent = nullptr);
};
