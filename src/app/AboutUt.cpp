#include "AboutUt.h"

#include "core/LgUt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TAboutFm::TAboutFm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"关于"_s);
    TLgFm *lg = TLgFm::instance();

    auto *title = new QLabel(lg->softName(), this);
    title->setObjectName(u"title"_s);
    QFont big = title->font();
    big.setPointSize(18);
    big.setBold(true);
    title->setFont(big);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    for (const QString &text : {lg->company(), lg->web(), lg->tel(), databaseText(lg->dbKind())})
        layout->addWidget(new QLabel(text, this));

    auto *ok = new QPushButton(u"确定"_s, this);
    ok->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TAboutFm::accept);
}

QString TAboutFm::databaseText(const QString &dbKind)
{
    if (dbKind == u"s"_s)
        return u"当前数据库是PostgreSQL"_s;
    if (dbKind == u"a"_s)
        return u"当前数据库是:Access"_s;
    return {};
}
