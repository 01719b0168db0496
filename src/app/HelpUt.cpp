/*
 * Shows the HTML manual in a single window and moves it to the section belonging to a window
 * class. F1 is caught by an event filter on the whole application, which takes the class name of
 * the window in front and passes it to Help::open; that either reuses the open THelpFm or builds
 * one, and showSection turns the name into an anchor. The folder is looked up while THelpFm is
 * constructed, so an override set later takes effect only with the next manual window.
 */
#include "HelpUt.h"

#include "app/ManualBrowser.h"
#include "platform/Modal.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString ManualFile = u"index.html"_s;

QString &manualFolderOverride()
{
    static QString folder;
    return folder;
}

// F1 pressed in any widget: the manual at the section of the window in front.
class HelpKeyFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The event type is tested first because the casts to QKeyEvent hold only for key events.
        // F1 with a modifier, such as Shift+F1, passes on untouched.
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_F1
            || static_cast<QKeyEvent *>(event)->modifiers() != Qt::NoModifier)
            return QObject::eventFilter(watched, event);
        QWidget *front = QApplication::activeModalWidget();
        if (!front)
            front = QApplication::activeWindow();
        // The filter sees events of plain objects too, hence the test before the cast to QWidget.
        if (!front && watched->isWidgetType())
            front = static_cast<QWidget *>(watched)->window();
        if (front)
            Help::open(front, QString::fromLatin1(front->metaObject()->className()));
        return true;
    }
};

} // namespace

THelpFm::THelpFm(QWidget *parent)
    : QDialog(parent)
{
    // Closing deletes the dialog, which clears the QPointer held in Help::open, so the next call
    // builds a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"使用帮助"_s);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    m_browser = new ManualBrowser(this);
    m_browser->setOpenExternalLinks(true);
    const QString folder = Help::manualFolder();
    if (folder.isEmpty()) {
        m_browser->setPlainText(u"找不到使用帮助的文件（程序旁的 manual 文件夹，或 /usr/share/rentavo/manual）。"_s);
    } else {
        m_browser->setSearchPaths({folder});
        m_browser->setSource(QUrl::fromLocalFile(folder + u'/' + ManualFile));
    }
    auto *close = new QPushButton(u"关闭"_s, this);
    // A push button in a QDialog is otherwise auto-default, and Enter could close the manual.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_browser);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(900, 700);
}

void THelpFm::showSection(const QString &windowClass)
{
    // F1 in the manual itself leaves it where it is.
    if (windowClass == QLatin1StringView(metaObject()->className()))
        return;
    m_section = windowClass;
    m_browser->scrollToAnchor(windowClass.isEmpty() ? u"top"_s : windowClass);
}

namespace Help {

QString manualFolder()
{
    if (!manualFolderOverride().isEmpty())
        return manualFolderOverride();
    const QString beside = QCoreApplication::applicationDirPath();
    // A folder counts only when it holds index.html. For a program in /usr/bin the second
    // candidate is /usr/bin/../share/rentavo/manual, returned cleaned as
    // /usr/share/rentavo/manual.
    for (const QString &folder : {beside + u"/manual"_s, beside + u"/../share/rentavo/manual"_s}) {
        if (QFileInfo::exists(folder + u'/' + ManualFile))
            return QDir::cleanPath(folder);
    }
    return {};
}

void setManualFolder(const QString &folder)
{
    manualFolderOverride() = folder;
}

void open(QWidget *owner, const QString &windowClass)
{
    // Has to stay a reference: the assignment below stores the new window where the next call
    // looks for it.
    QPointer<THelpFm> &help = Modal::reference<THelpFm>();
    if (help) {
        help->showSection(windowClass);
        help->raise();
        help->activateWindow();
        return;
    }
    help = new THelpFm(owner);
    help->showSection(windowClass);
    Modal::showModal(help);
}

void installKey(QApplication &app)
{
    app.installEventFilter(new HelpKeyFilter(&app));
}

} // namespace Help
