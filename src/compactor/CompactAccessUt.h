#pragma once

#include <QDialog>

class QLineEdit;

// The compaction window: a data file's path and its password, compacted in place on "压缩".
class TCompactAccessFm : public QDialog
{
    Q_OBJECT

public:
    explicit TCompactAccessFm(const QString &defaultPassword, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildUi(const QString &defaultPassword);
    QLayout *buildFileRow();
    QLayout *buildButtonRow();
    void chooseFile();
    void compact();

    QLineEdit *m_path = nullptr;
    QLineEdit *m_password = nullptr;
};
