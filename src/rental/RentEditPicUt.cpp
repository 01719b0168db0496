/*
 * Shows one picture in a dialog that a click accepts; there is no layout, so resizeEvent() places
 * the picture.
 */
#include "RentEditPicUt.h"

#include "rental/RentGoods.h"

using namespace Qt::StringLiterals;

TRentEditPicFm::TRentEditPicFm(QWidget *parent, const QByteArray &picture)
    : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"Pic"_s);
    m_picture = new PictureBox(this);
    m_picture->setFrameShape(QFrame::NoFrame);
    m_picture->setPicture(picture);
    connect(m_picture, &PictureBox::clicked, this, &QDialog::accept);
    resize(640, 520);
}

// The picture takes the whole width and the height less 40 pixels.
void TRentEditPicFm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // A height of 520 gives 480; below 40 the result is 0 and not negative.
    m_picture->setGeometry(0, 0, width(), qMax(height() - 40, 0));
}
