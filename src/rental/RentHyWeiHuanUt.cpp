/*
 * Passes the card number to the shared list window unchanged.
 */
#include "RentHyWeiHuanUt.h"

TRentHyWeiHuanFm::TRentHyWeiHuanFm(const QString &cardNumber, QWidget *parent)
    : UnreturnedListWindow(cardNumber, parent)
{
}
