#pragma once

#include <QDialog>

// 关于: the shop's texts and the database in use.
class TAboutFm : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutFm(QWidget *parent = nullptr);

    static QString databaseText(const QString &dbKind);
};
