// The pictures of the manual (share/manual/images), taken from the real windows on a generated demo
// shop, so that they can be made again whenever a window changes. Run by share/manual/make-screenshots.sh
// under xvfb-run.
//
//   manual_screenshots --out DIR [--folder DIR]
#include "app/Application.h"
#include "app/MUt.h"
#include "cashbook/InComeStatUt.h"
#include "members/HyAddUt.h"
#include "members/HyChongZhiUt.h"
#include "members/HyKuUt.h"
#include "platform/Messages.h"
#include "platform/Modal.h"
#include "rental/RentAddUt.h"
#include "rental/RentDetailUt.h"
#include "rental/RentKuUt.h"
#include "rental/RentUt.h"
#include "rental/ReturnUt.h"
#include "sales/SaleDetailUt.h"
#include "sales/SaleKuUt.h"
#include "sales/SaleUt.h"
#include "support/BenchSupport.h"
#include "system/BackupUt.h"
#include "system/DataCheckUt.h"
#include "system/DataImportUt.h"
#include "system/LgUt.h"
#include "system/SetDataUt.h"
#include "system/SysInfoSetUt.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);
const QString Password = u"864209753"_s;   // the data file key generate_data uses by default

// Wipes the folder with everything in it and builds the shop anew, so --folder must never name a
// place with files worth keeping. False means that either the installation or the data could not
// be made.
bool makeDemoShop(const QString &folder)
{
    QDir(folder).removeRecursively();
    if (!Bench::setUpInstallation(folder, Password))
        return false;
    // Nothing may be left at this path from the installation step, so that generateData fills a
    // new data file.
    QFile::remove(folder + u"/data.mdb"_s);
    return Bench::generateData({u"--file"_s, folder + u"/data.mdb"_s, u"--members"_s, u"300"_s,
                                u"--rental-items"_s, u"500"_s, u"--sales-goods"_s, u"300"_s,
                                u"--rental-records"_s, u"2000"_s, u"--years"_s, u"1"_s});
}

// Lets the window fill itself (the grids read their rows in the background).
void settle(int ms = 1500)
{
    // There is no signal for a finished window, so the full time is spent turning the event loop,
    // where painting, timers and queued results get their turn; a plain sleep would leave the
    // window empty. A window that needs longer than ms is pictured half filled.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

bool save(QWidget &window, const QString &file)
{
    // The wait belongs here, after the caller has shown and prepared the window, since grab()
    // draws whatever the widget holds at that moment.
    settle();
    const bool ok = window.grab().save(file, "PNG");
    out << (ok ? "saved " : "FAILED ") << file << Qt::endl;
    return ok;
}

// The picture is named after the window's class, so TRentFm gives TRentFm.png; renaming a class
// renames its picture. The default size is invalid and leaves the window as it opens.
template <class Window>
bool shoot(const QString &folder, QSize size = {}, const std::function<void(Window &)> &prepare = {})
{
    Window window;
    // The window lives on the stack, so Qt must not delete it should it close itself.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    if (size.isValid())
        window.resize(size);
    window.show();
    if (prepare)
        prepare(window);
    return save(window, folder + u'/' + QLatin1StringView(window.metaObject()->className()) + u".png"_s);
}

// A member list as a shop brings it, with the faults the import window points out.
QString demoMemberList(const QString &folder)
{
    // The repeated card number A0002, the amount in words and the 30th of February are deliberate
    // rows of this list. An empty path comes back when the file cannot be created.
    const QString file = folder + u"/会员名单.csv"_s;
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(u"卡号,姓名,会员类型,性别,手机,余额,有效期\n"
            "A0001,王芳,金卡,女,13800000001,120,2027-12-31\n"
            "A0002,李强,银卡,男,13800000002,0,\n"
            "A0003,张敏,钻石卡,女,13800000003,50,\n"
            "A0002,赵磊,银卡,男,,,\n"
            "A0004,陈静,普通会员,女,,十元,2027-02-30\n"
            "A0005,刘洋,普通会员,,13800000005,35.5,2028-06-30\n"_s.toUtf8());
    return file;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    prepareApplication(app);
    QCommandLineParser parser;
    parser.addOption({u"out"_s, u"folder of the pictures"_s, u"DIR"_s});
    parser.addOption({u"folder"_s, u"demo shop folder (made anew)"_s, u"DIR"_s, u"/tmp/rentavo-manual-shop"_s});
    parser.process(app);
    const QString images = parser.value(u"out"_s);
    // The order matters: without --out the run ends before makeDemoShop wipes anything.
    if (images.isEmpty() || !QDir().mkpath(images) || !makeDemoShop(parser.value(u"folder"_s)))
        return 1;
    // No box or window of a window's opening may wait for an answer here.
    Messages::setHandler([](const Messages::Shown &shown) {
        out << "message: " << shown.text << Qt::endl;
        return false;
    });
    // Each dialog run through Modal is answered as cancelled, which keeps an unattended run from
    // hanging.
    Modal::setInterceptor([](QDialog *) { return int(QDialog::Rejected); });

    TLgFm login(parser.value(u"folder"_s) + u"/de.ini"_s);
    login.startUp();
    login.FormShow();
    login.show();
    // Taken before login() is called, while the window still waits for the operator.
    bool ok = save(login, images + u"/TLgFm.png"_s);
    if (!login.login())
        return 1;
    login.hide();
    // The call stands before "&& ok", so one failed picture does not stop the later ones from
    // being taken, yet ok stays false to the end and the script gets exit code 1.
    ok = shoot<TMFm>(images, {}, [](TMFm &main) { main.showForOperator(); }) && ok;
    ok = shoot<TRentFm>(images) && ok;
    ok = shoot<TReturnFm>(images) && ok;
    ok = shoot<TSaleFm>(images) && ok;
    ok = shoot<THyKuFm>(images, {1000, 560}) && ok;
    ok = shoot<THyAddFm>(images) && ok;
    ok = shoot<THyChongZhiFm>(images) && ok;
    ok = shoot<TRentKuFm>(images, {1000, 560}) && ok;
    ok = shoot<TRentAddFm>(images) && ok;
    ok = shoot<TSaleKuFm>(images, {1000, 560}) && ok;
    ok = shoot<TRentDetailFm>(images, {1000, 560}) && ok;
    ok = shoot<TSaleDetailFm>(images, {1000, 560}) && ok;
    ok = shoot<TInComeStatFm>(images, {1000, 560}) && ok;
    ok = shoot<TDataCheckFm>(images) && ok;
    ok = shoot<TSysInfoSetFM>(images) && ok;
    ok = shoot<TSetDataFm>(images) && ok;
    ok = shoot<TRestoreFm>(images) && ok;
    // Written only now, into the demo folder that makeDemoShop emptied at the start.
    const QString memberList = demoMemberList(parser.value(u"folder"_s));
    ok = shoot<TDataImportFm>(images, {1100, 520}, [&memberList](TDataImportFm &w) { w.openFile(memberList); }) && ok;
    return ok ? 0 : 1;
}
