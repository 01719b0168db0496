/*
 * Builds the about box in its constructor from the shop's texts and the kind of database held by
 * the session. The texts are read once, so a box already open does not follow later changes.
 */
#include "AboutUt.h"

#include "core/Session.h"
#include "platform/ElidedText.h"
#include "platform/WindowKeys.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A longer shop title is cut, so that the box stays on the screen.
constexpr int AboutTitleWidth = 560;

} // namespace

TAboutFm::TAboutFm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    // Closing destroys the dialog, so it must be created with new and not used after it has
    // closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"关于"_s);
    const Session::ShopTexts &shop = Session::shop();

    auto *title = new QLabel(this);
    title->setObjectName(u"title"_s);
    QFont big = title->font();
    big.setPointSize(18);
    big.setBold(true);
    title->setFont(big);
    showElided(title, shop.softName, AboutTitleWidth);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    for (const QString &text : {shop.company, shop.web, shop.tel, databaseText(Session::dbKind())})
        layout->addWidget(new QLabel(text, this));

    auto *ok = new QPushButton(u"确定"_s, this);
    WindowKeys::apply(this, {.cancel = ok});
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TAboutFm::accept);
}

QString TAboutFm::databaseText(const QString &dbKind)
{
    // The letters are those of the abc setting in de.ini. Any other kind gives an empty text, and
    // the box then shows a blank line.
    if (dbKind == u"s"_s)
        return u"当前数据库是PostgreSQL"_s;
    if (dbKind == u"a"_s)
        return u"当前数据库是:Access"_s;
    return {};
}
