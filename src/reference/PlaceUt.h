#pragma once

#include "platform/ListEditor.h"

// 存放位置名设置: the storage places that the stock windows offer; the last one cannot be deleted.
class TPlaceFm : public ListEditor
{
    Q_OBJECT

public:
    explicit TPlaceFm(QWidget *parent = nullptr);
};
