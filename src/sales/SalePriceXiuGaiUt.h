#pragma once

#include "platform/Money.h"

#include <QDialog>
#include <optional>

class NumberEdit;

// 请输入: the new total of one line of the sales desk.
class TSalePriceXiuGaiFm : public QDialog
{
    Q_OBJECT

public:
    TSalePriceXiuGaiFm(Money current, QWidget *parent = nullptr);

    // Shows the dialog; the new line total, nothing when the operator cancels.
    static std::optional<Money> ask(Money current, QWidget *parent);

    NumberEdit *box() const { return m_box; }
    // 确定: takes the box as the line's new total and closes; an empty box leaves the dialog open.
    void XiuGaiAll();
    std::optional<Money> total() const { return m_total; }

private:
    void buildUi(Money current);

    NumberEdit *m_box = nullptr;
    std::optional<Money> m_total;
};
