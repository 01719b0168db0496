#pragma once

#include "platform/RecordWindow.h"

// 逾期未还: the rentals still out past their due date, with the member's contact and the days overdue;
// printed and exported as every record window.
class TOverdueFm : public RecordWindow
{
    Q_OBJECT

public:
    explicit TOverdueFm(QWidget *parent = nullptr);
};
