#pragma once

#include "platform/ListEditor.h"

// 管理员权限设置: the administrator accounts, their names and permission flags. New accounts start
// with the default password; "超级管理员" cannot be deleted. Changes count from the next login.
class TAdminFm : public ListEditor
{
    Q_OBJECT

public:
    explicit TAdminFm(QWidget *parent = nullptr);

protected:
    QList<std::pair<QString, QVariant>> newRowValues() const override;

private:
    QWidget *buildFlags();
};
