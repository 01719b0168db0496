#pragma once

#include "rental/AmountEntry.h"

// 请输入押金: the deposit of one row of the rental list.
class TRentYaJinXiuGaiFm : public AmountEntryWindow
{
    Q_OBJECT

public:
    TRentYaJinXiuGaiFm(const QString &deposit, QWidget *parent = nullptr);
    // The new deposit text, or nothing when the row keeps its deposit.
    static std::optional<QString> ask(QWidget *parent, const QString &deposit);
};
