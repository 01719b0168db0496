#pragma once

#include "platform/ListEditor.h"

// 会员类型设置: member types with their rental allowance, price factor, opening fee and the three
// switches the desks read. The type "散客" stands for the walk-in customer: it keeps its name and
// cannot be deleted.
class THyTypeFm : public ListEditor
{
    Q_OBJECT

public:
    explicit THyTypeFm(QWidget *parent = nullptr);

protected:
    QList<std::pair<QString, QVariant>> newRowValues() const override;
};
