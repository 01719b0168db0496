#pragma once

#include <QByteArray>
#include <QLabel>
#include <QString>
#include <optional>

class QComboBox;
class QSqlDatabase;

// What the rental stock's entry and edit windows share: the name lists of the drop-downs and the
// choice of an item's picture.
namespace RentGoods {

// The largest picture file taken, in MB.
constexpr double PictureLimitMb = 2.0;

// Fills a drop-down with the 名称 of every row of the table, in the database's order; the typed text
// is left as it was.
void fillNames(QComboBox *box, const QSqlDatabase &db, const QString &table);

enum class PictureForm {
    Bitmap,    // converted to a BMP
    AsChosen,  // the file's bytes as they are
};

// Offers the picture-file dialog and reads the chosen file, refusing one over the size limit and one
// that is not a picture (the operator is told). Nothing when cancelled or refused.
std::optional<QByteArray> choosePicture(QWidget *parent, PictureForm form);

} // namespace RentGoods

// A picture stretched to the box; a click on it is reported.
class PictureBox : public QLabel
{
    Q_OBJECT

public:
    explicit PictureBox(QWidget *parent = nullptr);

    // The stored bytes of the picture shown; empty shows nothing.
    void setPicture(const QByteArray &bytes);
    const QByteArray &picture() const { return m_bytes; }

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QByteArray m_bytes;
};
