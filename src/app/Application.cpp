#include "Application.h"

#include "app/MUt.h"
#include "core/DmUt.h"
#include "core/LgUt.h"
#include "platform/Modal.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QProxyStyle>
#include <QTranslator>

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

} // namespace

void prepareApplication(QApplication &app)
{
    QApplication::setStyle(new ShopStyle);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto *translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), u"qtbase"_s, u"_"_s,
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    QFont font = QApplication::font();
    font.setFamilies({u"Noto Sans CJK SC"_s, u"Noto Sans CJK"_s, font.family()});
    QApplication::setFont(font);
}

int runRentavo(int &argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(u"Rentavo 图书音像租售管理"_s);
    prepareApplication(app);

    TLgFm login(QCoreApplication::applicationDirPath() + u"/de.ini"_s);
    login.startUp();
    Modal::reference<TMFm>() = new TMFm;
    TDmFm dataModule;
    QObject::connect(&login, &TLgFm::loggedIn, [] {
        if (TMFm *main = Modal::reference<TMFm>())
            main->showForOperator();
    });
    QObject::connect(&login, &QDialog::rejected, &app, &QApplication::quit);
    login.show();
    return app.exec();
}
