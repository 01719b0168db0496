// The reference for bench_startup: a bare Qt dialog with the login window's four widgets (name box,
// password box, two buttons), timed from its launch to its first paint, as the login window is.
// bench_startup runs it.
//
//   xvfb-run -a bench_bare_dialog
#include "support/LaunchClock.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>

using namespace Qt::StringLiterals;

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
    Bench::FirstPaint painted(&dialog);
    dialog.show();
    while (painted.at < 0)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QTextStream(stdout) << "bare dialog shown: " << QString::number(painted.at, 'f', 4) << " s\n";
    return 0;
}
