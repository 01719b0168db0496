/*
 * Reads names from a table into a drop-down, takes a picture file from disk and shows a picture in
 * a clickable box. Pictures are handled as encoded bytes: choosePicture returns them, and
 * PictureBox keeps them beside the pixmap it decodes for display.
 */
#include "RentGoods.h"

#include "platform/FileChoice.h"
#include "platform/Messages.h"

#include <QBuffer>
#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

constexpr double BytesPerMb = 1048576.0;

// The format is named because a buffer has no file suffix to tell it by.
QByteArray asBitmap(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

} // namespace

namespace RentGoods {

void fillNames(QComboBox *box, const QSqlDatabase &db, const QString &table)
{
    const QString typed = box->currentText();
    box->clear();
    QSqlQuery q(db);
    if (!q.exec(u"select 名称 from "_s + table)) {
        Messages::databaseError(box->window(), q.lastError());
        return;
    }
    while (q.next())
        box->addItem(q.value(0).toString());
    // Clearing the box and adding its first item both change an editable box's text, so the typed
    // text goes back last.
    box->setEditText(typed);
}

std::optional<QByteArray> choosePicture(QWidget *parent, PictureForm form)
{
    const QString file = chooseFileToOpen(parent, u"选择图片"_s, u"图片 (*.bmp *.jpg *.jpeg *.png *.gif *.ico)"_s);
    if (file.isEmpty())
        return std::nullopt;
    // Measured before reading, so an oversized file is not loaded: 3145728 bytes give 3.00 and are
    // refused, 2097152 give exactly 2 and pass.
    const double mb = QFileInfo(file).size() / BytesPerMb;
    if (mb > PictureLimitMb) {
        Messages::inform(parent, u"添加失败:图片文件不能超过2MB,您选择的文件大小为:"_s
                                     + QString::number(mb, 'f', 2) + u"MB"_s);
        return std::nullopt;
    }
    QFile in(file);
    // A file that cannot be opened gives empty bytes, which decode to a null image, so both
    // failures end in the message below.
    const QByteArray bytes = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    const QImage image = QImage::fromData(bytes);
    if (image.isNull()) {
        Messages::error(parent, u"无法读取图片文件: "_s + file);
        return std::nullopt;
    }
    return form == PictureForm::Bitmap ? asBitmap(image) : bytes;
}

} // namespace RentGoods

PictureBox::PictureBox(QWidget *parent)
    : QLabel(parent)
{
    setScaledContents(true);
    // The box keeps the size its window gives it, whatever the picture's own size.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setFrameShape(QFrame::StyledPanel);
    setMinimumSize(80, 80);
}

void PictureBox::setPicture(const QByteArray &bytes)
{
    // Kept as given, so picture() returns the same bytes even when they cannot be decoded and the
    // box stays blank.
    m_bytes = bytes;
    QPixmap pixmap;
    if (!bytes.isEmpty())
        pixmap.loadFromData(bytes);
    setPixmap(pixmap);
}

void PictureBox::mousePressEvent(QMouseEvent *event)
{
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        Q_EMIT clicked();
}
