#pragma once

#include "rental/AmountEntry.h"

// 请输入租金: the rent of one row of the return list.
class TReturnZuJinXiuGaiFm : public AmountEntryWindow
{
    Q_OBJECT

public:
    TReturnZuJinXiuGaiFm(const QString &rent, QWidget *parent = nullptr);
    // The new rent text, or nothing when the row keeps its rent.
    static std::optional<QString> ask(QWidget *parent, const QString &rent);
};
