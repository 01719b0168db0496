/*
 * Sets up an amount entry window for one rent, starting from the current text; the base class does
 * the asking.
 */
#include "ReturnZuJinXiuGaiUt.h"

using namespace Qt::StringLiterals;

TReturnZuJinXiuGaiFm::TReturnZuJinXiuGaiFm(const QString &rent, QWidget *parent)
    : AmountEntryWindow(u"请输入租金"_s, u"租金"_s, rent, parent)
{
}

std::optional<QString> TReturnZuJinXiuGaiFm::ask(QWidget *parent, const QString &rent)
{
    return AmountEntryWindow::ask(new TReturnZuJinXiuGaiFm(rent, parent));
}
