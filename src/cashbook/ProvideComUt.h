#pragma once

#include "platform/ListEditor.h"

// 供应商信息: the firms the shop buys from, their contact data and what the shop owes each of them.
class TProvideComFm : public ListEditor
{
    Q_OBJECT

public:
    explicit TProvideComFm(QWidget *parent = nullptr);
};
