#pragma once

#include "cashbook/CashEntry.h"

// 支出: books an expenditure under an expenditure item.
class TZhiChuFm : public CashEntryWindow
{
    Q_OBJECT

public:
    explicit TZhiChuFm(QWidget *parent = nullptr);
};
