#pragma once

#include "platform/RecordWindow.h"

// 销售记录: the sold lines found by item, member, order number and date.
class TSaleDetailFm : public RecordWindow
{
    Q_OBJECT

public:
    explicit TSaleDetailFm(QWidget *parent = nullptr);
};
