#pragma once

#include <QDialog>
#include <QList>

class QCheckBox;

// 清理数据: empties the ticked tables behind the data-initialisation password.
class TCleanDataFm : public QDialog
{
    Q_OBJECT

public:
    explicit TCleanDataFm(QWidget *parent = nullptr);

    QCheckBox *box(const QString &caption) const;
    // The 确定 button: asks for the password, then deletes what is ticked, all of it or nothing.
    void QueDing();

private:
    void buildUi();
    bool passwordGiven();
    QStringList tickedCaptions() const;

    QList<QCheckBox *> m_boxes;
};
