#include "Application.h"

#include "app/HelpUt.h"
#include "app/MUt.h"
#include "core/Installation.h"
#include "core/Schema.h"
#include "platform/DmUt.h"
#include "platform/Messages.h"
#include "platform/Modal.h"
#include "platform/ShopFolder.h"
#include "platform/ToolCommand.h"
#include "platform/WindowIcon.h"
#include "system/LgUt.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QProxyStyle>
#include <QScreen>
#include <QTimer>
#include <QTranslator>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Password boxes show their characters as "*", as the shop's staff know them.
class ShopStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return u'*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

void centreOnScreen(QWidget &window)
{
    window.adjustSize();
    const QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    window.move(available.center() - QPoint(window.width() / 2, window.height() / 2));
}

// Runs the work once, as soon as the watched window's first paint has gone to the screen.
class AfterFirstPaint : public QObject
{
public:
    AfterFirstPaint(QWidget &window, std::function<void()> work)
        : QObject(&window)
        , m_work(std::move(work))
    {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Queued, so that the painted window is flushed to the screen first.
            QTimer::singleShot(0, this, [this] {
                m_work();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> m_work;
};

// The first start of a shop sets its folder up as `Rentavo --setup` does. A failure is told; the
// login window then offers the database settings as for any de.ini it cannot use.
void setUpOnFirstStart(const QString &shopFolder)
{
    if (QFileInfo::exists(shopFolder + u"/de.ini"_s))
        return;
    QString report;
    if (!Installation::setUp(shopFolder, &report))
        Messages::error(nullptr, u"首次启动的安装没有完成: "_s + report);
}

} // namespace

void prepareApplication(QApplication &app)
{
    QApplication::setStyle(new ShopStyle);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    loadQtTranslations(app);
    useInstalledIconTheme();
    WindowIcon::set(u"rentavo"_s);
    Messages::setDefaultCaption(QString::fromUtf16(Installation::ProductTitle));
    QFont font = QApplication::font();
    // The package takes Noto or one of the lighter WenQuanYi fonts, whichever the machine has.
    font.setFamilies({u"Noto Sans CJK SC"_s, u"Noto Sans CJK"_s, u"WenQuanYi Micro Hei"_s, u"WenQuanYi Zen Hei"_s,
                      font.family()});
    QApplication::setFont(font);
    Help::installKey(app);
}

QStringList loadQtTranslations(QApplication &app)
{
    // qt_zh_CN holds only what the module catalogues do not; the module catalogues (qtbase with the
    // file dialogs, qtdeclarative, qtmultimedia, ...) are each loaded as well.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    QStringList loaded;
    for (const QString &file : QDir(folder).entryList({u"qt*_zh_CN.qm"_s}, QDir::Files, QDir::Name)) {
        auto *translator = new QTranslator(&app);
        if (translator->load(file, folder) && QApplication::installTranslator(translator))
            loaded.append(file);
        else
            delete translator;
    }
    return loaded;
}

void startLogin(TLgFm &login)
{
    centreOnScreen(login);
    login.startUp();
    // The shop's title is in the window now.
    centreOnScreen(login);
}

void showLoginThenConnect(TLgFm &login, const std::function<void()> &afterConnection)
{
    login.readStartUpSettings();
    centreOnScreen(login);
    new AfterFirstPaint(login, [&login, afterConnection] {
        login.connectAtStartUp();
        afterConnection();
    });
    login.show();
}

int runRentavo(int &argc, char **argv)
{
    QApplication app(argc, argv);
    // The desktop's menu entry, whose icon the desktop shows for the windows.
    QGuiApplication::setDesktopFileName(u"org.rentavo.Rentavo"_s);
    prepareApplication(app);

    const QString shopFolder = ShopFolder::ofThisProgram();
    setUpOnFirstStart(shopFolder);
    TLgFm login(shopFolder + u"/de.ini"_s);
    std::unique_ptr<TDmFm> dataModule;
    QObject::connect(&login, &TLgFm::loggedIn, [] {
        if (TMFm *main = Modal::reference<TMFm>())
            main->showForOperator();
    });
    QObject::connect(&login, &QDialog::rejected, &app, &QApplication::quit);
    showLoginThenConnect(login, [&dataModule] {
        Modal::reference<TMFm>() = new TMFm;
        dataModule = std::make_unique<TDmFm>(Schema::isMoneyColumn);
    });
    return app.exec();
}
