#include "CompactAccessUt.h"
#include "CompactCommand.h"
#include "SqueezoSettings.h"
#include "platform/ShopFolder.h"
#include "platform/WindowIcon.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// "Squeezo --compact FILE" runs without a window (and without a display).
int runCommand(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 3) { // nothing more is taken, least of all a password
        std::puts("失败!");
        return 2;
    }
    return squeezo::CompactCommand(ShopFolder::ofThisProgram()).run(args.value(2));
}

int runWindow(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(u"org.rentavo.Squeezo"_s);
    WindowIcon::set(u"squeezo"_s);
    // The toolkit's own texts (the message box's button, the file dialog) in Chinese as well.
    QTranslator toolkitTexts;
    if (toolkitTexts.load(QLocale(QLocale::Chinese, QLocale::China), u"qtbase"_s, u"_"_s,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&toolkitTexts);
    TCompactAccessFm window(squeezo::SqueezoSettings(ShopFolder::ofThisProgram()).password());
    window.exec();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--compact") == 0)
        return runCommand(argc, argv);
    return runWindow(argc, argv);
}
