// The reference for bench_startup: a bare Qt dialog with the login window's four widgets (name box,
// password box, two buttons), timed from process start to its first paint. bench_startup runs it.
//
//   xvfb-run -a bench_bare_dialog
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

double secondsSinceProcessStart()
{
    QFile stat(u"/proc/self/stat"_s);
    QFile uptime(u"/proc/uptime"_s);
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = stat.readAll().split(' ');
    const double startedAt = fields.value(21).toDouble() / double(sysconf(_SC_CLK_TCK));
    return uptime.readAll().split(' ').value(0).toDouble() - startedAt;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QDialog dialog;
    auto *form = new QFormLayout(&dialog);
    form->addRow(u"管理员"_s, new QComboBox(&dialog));
    auto *password = new QLineEdit(&dialog);
    password->setEchoMode(QLineEdit::Password);
    form->addRow(u"密码"_s, password);
    form->addRow(new QPushButton(u"登录"_s, &dialog), new QPushButton(u"退出"_s, &dialog));
    dialog.show();
    QApplication::processEvents();
    QTextStream(stdout) << "bare dialog shown: " << secondsSinceProcessStart() << " s after process start\n";
    return 0;
}
