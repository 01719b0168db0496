#pragma once

#include <QCursor>
#include <QString>
#include <QTextBrowser>
#include <QTextImageFormat>

// The manual's view. A picture wider than the view is shown at the view's width (as wide as the manual
// sets it, at most); a click on a picture shows it whole in a window of its own.
class ManualBrowser : public QTextBrowser
{
    Q_OBJECT

public:
    explicit ManualBrowser(QWidget *parent = nullptr);

    // The name (as the manual's page gives it) of the picture at that point of the view; empty when
    // there is none.
    QString pictureAt(const QPoint &viewportPoint) const;
    // Opens the window that shows the picture whole.
    void showWhole(const QString &picture);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void fitPictures();
    bool fitted(QTextImageFormat &format, int room) const;
    QImage picture(const QString &name) const;

    bool m_onPicture = false;
    QCursor m_cursorOffPicture;
};
