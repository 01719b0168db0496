#pragma once

#include "platform/RecordWindow.h"

// 进货记录: the stock-in lines found by item, type, supplier, operator and date.
class TPurchaseRecordFm : public RecordWindow
{
    Q_OBJECT

public:
    explicit TPurchaseRecordFm(QWidget *parent = nullptr);
};
