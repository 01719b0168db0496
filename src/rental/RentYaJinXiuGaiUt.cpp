/*
 * Gives the shared amount entry window its deposit wording, hands in the row's deposit text and
 * returns the answer.
 */
#include "RentYaJinXiuGaiUt.h"

using namespace Qt::StringLiterals;

TRentYaJinXiuGaiFm::TRentYaJinXiuGaiFm(const QString &deposit, QWidget *parent)
    : AmountEntryWindow(u"请输入押金"_s, u"押金"_s, deposit, parent)
{
}

std::optional<QString> TRentYaJinXiuGaiFm::ask(QWidget *parent, const QString &deposit)
{
    return AmountEntryWindow::ask(new TRentYaJinXiuGaiFm(deposit, parent));
}
