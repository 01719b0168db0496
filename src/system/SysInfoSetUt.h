#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

// 系统信息设置: the shop's texts and the return desk's prompt switch, saved to de.ini for the next start.
class TSysInfoSetFM : public QDialog
{
    Q_OBJECT

public:
    explicit TSysInfoSetFM(QWidget *parent = nullptr);

    void save();

private:
    void buildUi();

    QLineEdit *m_softName = nullptr;
    QLineEdit *m_tel = nullptr;
    QLineEdit *m_addr = nullptr;
    QCheckBox *m_returnPrompt = nullptr;
};
