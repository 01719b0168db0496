#pragma once

#include "platform/ListEditor.h"

// 商品类型设置: goods types with their rent per day and deposit per item; "普通" cannot be deleted.
class TSpTypeFm : public ListEditor
{
    Q_OBJECT

public:
    explicit TSpTypeFm(QWidget *parent = nullptr);
};
