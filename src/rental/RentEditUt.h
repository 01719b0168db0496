#pragma once

#include <QDialog>
#include <QSqlRecord>

class NumberEdit;
class PictureBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// 编辑: changes one item of the rental stock, its status and its picture included. The row is saved
// only while it still holds what the window read; otherwise the operator is told and the typed
// values stay.
class TRentEditFm : public QDialog
{
    Q_OBJECT

public:
    // row: the item as stored, every column of 出租库.
    TRentEditFm(QWidget *parent, const QSqlRecord &row);

    // The 保存 button: true when the row is stored (the window then closes).
    bool save();
    // 更改图片, 放大, and 重新读取 (offered after another counter changed the row: shows it as stored).
    void changePicture();
    void enlarge();
    void reload();

private:
    void buildUi();
    QWidget *buildFields();
    QLayout *buildButtons();
    void fillLists();
    void showRow(const QSqlRecord &row);
    QList<std::pair<QString, QVariant>> typedValues(const QVariant &price) const;
    void changedElsewhere();

    QSqlRecord m_read;
    QLineEdit *m_barcode = nullptr;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_searchCode = nullptr;
    QComboBox *m_type = nullptr;
    NumberEdit *m_price = nullptr;
    QComboBox *m_place = nullptr;
    QComboBox *m_publisher = nullptr;
    QLineEdit *m_author = nullptr;
    QComboBox *m_state = nullptr;
    QComboBox *m_supplier = nullptr;
    QPlainTextEdit *m_intro = nullptr;
    PictureBox *m_picture = nullptr;
    QPushButton *m_reload = nullptr;
};
