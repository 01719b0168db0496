#pragma once

#include "cashbook/CashEntry.h"

// 收费: books any other income, such as a fine, under an income item.
class TPayFm : public CashEntryWindow
{
    Q_OBJECT

public:
    explicit TPayFm(QWidget *parent = nullptr);
};
