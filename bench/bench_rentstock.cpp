// The rental stock on 200 000 items of an encrypted data file: the list's first rows, searches by
// barcode and by title against the same statements on the raw sqlcipher tool, the entry of a
// 100-volume set, and the labels of 1 000 items laid out to PDF.
//
//   bench_rentstock [--folder DIR]        (run with QT_QPA_PLATFORM=offscreen)
//
// The shop (de.ini and data.mdb) is made on first use (deterministic rows) and kept for later runs.
#include "core/Installation.h"
#include "core/Session.h"
#include "platform/DataGrid.h"
#include "platform/IniFile.h"
#include "platform/Messages.h"
#include "platform/Modal.h"
#include "platform/SecretBox.h"
#include "platform/Transaction.h"
#include "rental/RentAddUt.h"
#include "rental/RentKuUt.h"
#include "support/BenchSupport.h"
#include "system/LgUt.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTableView>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

// Measures how fast the rental windows work on a large stock and prints a line for each
// measurement. main prepares the shop folder, logs in through the real login window and fills the
// table if it holds too few rows. The report functions then drive the windows by setting their
// named fields and calling their own methods. Listing and searching count as done when the grid
// reports ready, not when the call returns. One TRentKuFm serves the list, the searches and the
// labels, so it is made after the login has given the session its connection.
const QString Key = u"bench-rentstock-key"_s;
const QString AdminPassword = u"8888"_s;
constexpr int Items = 200000;
// fillStock picks from this list with % 16, so a list of fewer than 16 entries would be indexed
// past its end.
const QStringList Words = {u"红楼"_s, u"西游"_s, u"三国"_s, u"水浒"_s, u"天龙"_s, u"射雕"_s, u"英雄"_s, u"故事"_s,
                           u"春天"_s, u"大海"_s, u"城市"_s, u"旅行"_s, u"秘密"_s, u"花园"_s, u"星空"_s, u"传奇"_s};

QTextStream out(stdout);

bool makeShop(const QString &folder)
{
    QDir().mkpath(folder);
    IniFile ini(folder + u"/de.ini"_s);
    ini.setValue(u"part1"_s, u"abc"_s, u"a"_s);
    ini.setValue(u"part1"_s, u"csAccess"_s,
                 u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=data.mdb;Persist Security Info=False;"
                 "Jet OLEDB:Database Password="_s + SecretBox::protect(Key));
    ini.setValue(u"install"_s, u"DefaultAdminPassword"_s, AdminPassword);
    Installation::Settings settings;
    settings.databasePassword = Key;
    settings.defaultAdminPassword = AdminPassword;
    QString error;
    if (!Installation::createDataFile(folder + u"/data.mdb"_s, settings, &error)) {
        out << "cannot create the data file: " << error << Qt::endl;
        return false;
    }
    return true;
}

// All rows go through one prepared insert inside one transaction, which spares SQLite a commit for
// each row. A failed insert returns before the commit.
bool fillStock(const QSqlDatabase &db)
{
    Transaction transaction(db);
    QSqlQuery q(db);
    q.prepare(u"insert into 出租库 (条形码, 商品名称, 商品类型, py, 定价, 作者, 存放位置, 简介, 状态, 借出次数, "
              "登记日期, 登记人, 介质) values (?, ?, ?, '', ?, '作者', 'A架', '', '待租', 0, ?, '超级管理员', '')"_s);
    for (int i = 1; i <= Items; ++i) {
        q.addBindValue(u"R%1"_s.arg(i, 6, 10, QChar(u'0')));
        // For i = 1 the words are entries 7 and 13, giving 故事花园1. 三国 is entry 2: it comes first
        // when i % 16 is 14 and second when i % 16 is 10, so 25 000 of the 200 000 generated
        // titles contain it.
        q.addBindValue(Words[(i * 7) % 16] + Words[(i * 13) % 16] + QString::number(i % 97));
        q.addBindValue(i % 3 ? u"小说"_s : u"影碟"_s);
        q.addBindValue(qlonglong(10000 + (i % 50) * 5000));
        q.addBindValue(QDateTime(QDate(2020, 1, 1).addDays(i % 1800), QTime(0, 0)));
        if (!q.exec())
            return false;
    }
    return transaction.commit();
}

// The fields are set before the clock starts, so only the search and the wait for the grid are
// timed.
double searchSeconds(TRentKuFm &window, const QString &column, const QString &text)
{
    window.findChild<QComboBox *>(u"字段"_s)->setCurrentText(column);
    window.findChild<QLineEdit *>(u"查找内容"_s)->setText(text);
    QElapsedTimer clock;
    clock.start();
    window.find();
    Bench::waitFor([&] { return window.grid()->isReady(); });
    return clock.nsecsElapsed() / 1e9;
}

void reportSearches(TRentKuFm &window, const QString &file)
{
    // R12345 is part of ten generated barcodes, R123450 to R123459, while 三国 matches thousands of
    // titles: one search with few hits and one with many.
    const QList<std::pair<QString, QString>> searches = {{u"条形码"_s, u"R12345"_s}, {u"商品名称"_s, u"三国"_s}};
    QStringList statements;
    for (const auto &[column, text] : searches)
        statements.append(u"select * from 出租库 where "_s + column + u" like '%"_s + text + u"%' escape '\\'"_s);
    // The tool's times come as cold and warm for each statement in turn, so those of search i are
    // read at 2 * i and 2 * i + 1 below.
    const QList<double> raw = Bench::rawToolSeconds(file, Key, statements, 2);
    for (int i = 0; i < searches.size(); ++i) {
        const double first = searchSeconds(window, searches[i].first, searches[i].second);
        const double again = searchSeconds(window, searches[i].first, searches[i].second);
        out << "search " << searches[i].first << " '" << searches[i].second << "': " << window.grid()->rowCount()
            << " rows, window " << first << " s first, " << again << " s again; raw tool "
            << raw.value(2 * i) << " s cold, " << raw.value(2 * i + 1) << " s warm" << Qt::endl;
    }
}

void reportSetEntry()
{
    TRentAddFm add;
    // The shop is kept between runs, so the barcode carries the current second to differ from that
    // of an earlier run.
    add.findChild<QLineEdit *>(u"条形码"_s)->setText(u"SET%1"_s.arg(QDateTime::currentSecsSinceEpoch()));
    add.findChild<QLineEdit *>(u"商品名称"_s)->setText(u"三国演义"_s);
    add.findChild<QComboBox *>(u"商品类型"_s)->setEditText(u"小说"_s);
    for (QCheckBox *box : add.findChildren<QCheckBox *>()) {
        if (box->text() == u"书籍成套录入/电视剧多集录入"_s)
            box->setChecked(true);
    }
    add.findChild<QLineEdit *>(u"册/集"_s)->setText(u"100"_s);
    QElapsedTimer clock;
    clock.start();
    const bool saved = add.save();
    out << "set entry of 100 volumes: " << clock.nsecsElapsed() / 1e9 << " s" << (saved ? "" : " (not saved)")
        << Qt::endl;
}

void reportLabels(TRentKuFm &window, const QString &folder)
{
    // R001 matches R001000 to R001999, which leaves 1 000 generated items in the grid for
    // printLabels.
    searchSeconds(window, u"条形码"_s, u"R001"_s);
    double seconds = 0;
    // Takes the place of showing the preview dialog, which would wait for a user. Emitting
    // paintRequested makes the code behind the preview lay out its pages on the PDF printer, and
    // only that is timed. The interceptor deletes the dialog itself.
    Modal::setInterceptor([&](QDialog *dialog) {
        auto *preview = qobject_cast<QPrintPreviewDialog *>(dialog);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(folder + u"/labels.pdf"_s);
        QElapsedTimer clock;
        clock.start();
        if (preview)
            Q_EMIT preview->paintRequested(&printer);
        seconds = clock.nsecsElapsed() / 1e9;
        delete dialog;
        return int(QDialog::Rejected);
    });
    window.printLabels();
    // The interceptor holds references to seconds and folder, which end with this function, so it
    // must be removed before the return.
    Modal::setInterceptor({});
    out << "labels of " << window.grid()->rowCount() << " items to PDF: " << seconds << " s" << Qt::endl;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({u"folder"_s, u"shop folder"_s, u"DIR"_s, u"/tmp/rentavo-bench-rentstock"_s});
    parser.process(app);
    const QString folder = parser.value(u"folder"_s);
    // Set before any window exists, so that settings kept under the user's configuration folder
    // land in the shop folder instead.
    qputenv("XDG_CONFIG_HOME", (folder + u"/config"_s).toUtf8());
    Messages::setHandler([](const Messages::Shown &shown) {
        if (shown.kind == Messages::Kind::Error)
            out << "message: " << shown.text << Qt::endl;
        return true;
    });
    if (!QFile::exists(folder + u"/data.mdb"_s) && !makeShop(folder))
        return 1;

    TLgFm login(folder + u"/de.ini"_s);
    login.startUp();
    login.FormShow();
    login.findChild<QComboBox *>()->setEditText(u"超级管理员"_s);
    login.findChild<QLineEdit *>()->setText(AdminPassword);
    if (!Session::isConnected() || !login.login()) {
        out << "cannot log in" << Qt::endl;
        return 1;
    }
    QSqlQuery count(Session::db());
    if (count.exec(u"select count(*) from 出租库"_s) && count.next() && count.value(0).toInt() < Items) {
        // Ends the count so that no read is open on this connection while the rows are inserted.
        count.finish();
        out << "generating " << Items << " rental items..." << Qt::endl;
        if (!fillStock(Session::db()))
            return 1;
    }
    count.finish();

    // The first listing is waited for but not timed; it pays for making the window.
    TRentKuFm window;
    window.show();
    Bench::waitFor([&] { return window.grid()->isReady(); });
    // Once more with the window and its fonts in place: what 显示全部 costs.
    QElapsedTimer clock;
    clock.start();
    window.showAll();
    Bench::waitFor([&] { return window.grid()->view()->model()->rowCount() > 0; });
    // The clock runs on, so the ready time printed below includes the time to the first rows.
    const double firstRows = clock.nsecsElapsed() / 1e9;
    Bench::waitFor([&] { return window.grid()->isReady(); });
    out << "list of " << window.grid()->rowCount() << " items: first rows " << firstRows << " s, ready "
        << clock.nsecsElapsed() / 1e9 << " s" << Qt::endl;

    reportSearches(window, folder + u"/data.mdb"_s);
    reportSetEntry();
    reportLabels(window, folder);
    return 0;
}
