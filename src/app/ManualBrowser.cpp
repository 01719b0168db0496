#include "ManualBrowser.h"

#include "platform/Modal.h"

#include <QAbstractTextDocumentLayout>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The width the manual's page sets for a picture, or its own: kept in the picture's format before the
// picture is first fitted.
constexpr int NaturalWidth = QTextFormat::UserProperty + 1;
constexpr int NaturalHeight = QTextFormat::UserProperty + 2;

// The picture whole, scrolled where it is larger than the screen.
class PictureWindow : public QDialog
{
public:
    PictureWindow(QWidget *parent, const QImage &picture)
        : QDialog(parent)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(u"图片"_s);
        auto *label = new QLabel;
        label->setPixmap(QPixmap::fromImage(picture));
        auto *area = new QScrollArea(this);
        area->setWidget(label);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(area);
        const QSize room = (screen() ? screen() : QGuiApplication::primaryScreen())->availableGeometry().size() * 0.9;
        resize(picture.size().grownBy(QMargins(4, 4, 4, 4)).boundedTo(room));
    }
};

} // namespace

ManualBrowser::ManualBrowser(QWidget *parent)
    : QTextBrowser(parent)
{
    // The manual is longer than any window: with the scroll bar always there, fitting the pictures
    // never takes it away and gives the room back.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    document()->setUndoRedoEnabled(false);
    viewport()->setMouseTracking(true);
    connect(this, &QTextBrowser::sourceChanged, this, &ManualBrowser::fitPictures);
}

QImage ManualBrowser::picture(const QString &name) const
{
    const QVariant resource = document()->resource(QTextDocument::ImageResource, QUrl(name));
    if (resource.typeId() == QMetaType::QImage)
        return resource.value<QImage>();
    if (resource.typeId() == QMetaType::QPixmap)
        return resource.value<QPixmap>().toImage();
    return QImage::fromData(resource.toByteArray());
}

void ManualBrowser::fitPictures()
{
    const int room = viewport()->width() - 2 * int(document()->documentMargin()) - 2;
    if (room <= 0)
        return;
    // Gathered first, by position: a changed format may merge or split the fragments being walked.
    struct Change
    {
        int position, length;
        QTextImageFormat format;
    };
    QList<Change> changes;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextImageFormat format = it.fragment().charFormat().toImageFormat();
            if (format.isValid() && fitted(format, room))
                changes.append({it.fragment().position(), it.fragment().length(), format});
        }
    }
    for (const Change &change : std::as_const(changes)) {
        QTextCursor cursor(document());
        cursor.setPosition(change.position);
        cursor.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
}

// The picture's format at the width of the room, as wide as the manual sets it at most; false when
// it is shown so already.
bool ManualBrowser::fitted(QTextImageFormat &format, int room) const
{
    if (!format.hasProperty(NaturalWidth)) {
        const QSize own = picture(format.name()).size();
        const int width = format.width() > 0 ? int(format.width()) : own.width();
        format.setProperty(NaturalWidth, width);
        format.setProperty(NaturalHeight, own.isEmpty() ? int(format.height()) : width * own.height() / own.width());
    }
    const int natural = format.intProperty(NaturalWidth);
    const int width = std::min(natural, room);
    if (natural <= 0 || int(format.width()) == width)
        return false;
    format.setWidth(width);
    format.setHeight(double(format.intProperty(NaturalHeight)) * width / natural);
    return true;
}

QString ManualBrowser::pictureAt(const QPoint &viewportPoint) const
{
    const QPointF point = viewportPoint + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int at = document()->documentLayout()->hitTest(point, Qt::ExactHit);
    if (at < 0)
        return {};
    // The point lies on the picture's left or right half: the picture is the character after or before.
    for (int position : {at, at - 1}) {
        if (position < 0)
            continue;
        QTextCursor cursor(document());
        cursor.setPosition(position);
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        const QTextCharFormat format = cursor.charFormat();
        if (format.isImageFormat())
            return format.toImageFormat().name();
    }
    return {};
}

void ManualBrowser::showWhole(const QString &name)
{
    const QImage whole = picture(name);
    if (!whole.isNull())
        Modal::showModal(new PictureWindow(this, whole));
}

void ManualBrowser::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    fitPictures();
}

// A hand over a picture, as over a link: it can be clicked.
void ManualBrowser::mouseMoveEvent(QMouseEvent *event)
{
    QTextBrowser::mouseMoveEvent(event);
    const bool onPicture = event->buttons() == Qt::NoButton && !pictureAt(event->position().toPoint()).isEmpty();
    if (onPicture == m_onPicture)
        return;
    m_onPicture = onPicture;
    if (onPicture) {
        m_cursorOffPicture = viewport()->cursor();
        viewport()->setCursor(Qt::PointingHandCursor);
    } else {
        viewport()->setCursor(m_cursorOffPicture);
    }
}

// A click, not the end of a selection: the picture under it whole.
void ManualBrowser::mouseReleaseEvent(QMouseEvent *event)
{
    QTextBrowser::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || textCursor().hasSelection())
        return;
    const QString name = pictureAt(event->position().toPoint());
    if (!name.isEmpty())
        showWhole(name);
}
