#pragma once

#include <QDialog>

// 关于: the shop's texts and the database in use.
class TAboutFm : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutFm(QWidget *parent = nullptr);

    static QString databaseText(const QString &dbKind);

protected:
    // Closed only by its button 确定, not by Esc.
    void reject() override {}
};
