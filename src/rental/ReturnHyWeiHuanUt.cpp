/*
 * Hands the card number on to the shared unreturned list window.
 */
#include "ReturnHyWeiHuanUt.h"

TReturnHyWeiHuanFm::TReturnHyWeiHuanFm(const QString &cardNumber, QWidget *parent)
    : UnreturnedListWindow(cardNumber, parent)
{
}
