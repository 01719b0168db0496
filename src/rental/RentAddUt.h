#pragma once

#include "platform/Money.h"

#include <QDialog>

class NumberEdit;
class PictureBox;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// 新增商品-出租库: enters one item, or every volume of a set, into the rental stock.
class TRentAddFm : public QDialog
{
    Q_OBJECT

public:
    explicit TRentAddFm(QWidget *parent = nullptr);

    // Empties the boxes for the next item; the picture and the two check boxes stay as they are.
    void InitialData();
    // The 保存 button: true when the item (or the whole set) is stored.
    bool save();
    // The 选择图片 button (converted to a bitmap) and a click on the picture (the file as it is).
    void choosePicture();
    void pictureClicked();

    // The search code built from the title as typed.
    const QString &searchCode() const { return m_searchCode; }

private:
    void buildUi();
    QWidget *buildFields();
    QLayout *buildOptions();
    void fillLists();
    QStringList barcodesToStore();
    bool storeAll(const QStringList &barcodes, Money price);

    QLineEdit *m_barcode = nullptr;
    QLineEdit *m_title = nullptr;
    QComboBox *m_type = nullptr;
    NumberEdit *m_price = nullptr;
    QComboBox *m_place = nullptr;
    QComboBox *m_publisher = nullptr;
    QLineEdit *m_author = nullptr;
    QPlainTextEdit *m_intro = nullptr;
    QComboBox *m_supplier = nullptr;
    PictureBox *m_picture = nullptr;
    QCheckBox *m_setEntry = nullptr;
    NumberEdit *m_count = nullptr;
    QCheckBox *m_clearAfter = nullptr;
    QString m_searchCode;
};
