#pragma once

#include <QDialog>

class PictureBox;

// Pic: an item's picture shown large; a click on it closes the window.
class TRentEditPicFm : public QDialog
{
    Q_OBJECT

public:
    TRentEditPicFm(QWidget *parent, const QByteArray &picture);

    PictureBox *pictureBox() const { return m_picture; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    PictureBox *m_picture = nullptr;
};
