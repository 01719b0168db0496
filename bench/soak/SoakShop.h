#pragma once

#include <QString>

// The shop the soak run works in: a fresh data file or PostgreSQL database with the program's own
// schema, and members, rental items and sales goods enough for several counters to meet on.
namespace SoakShop {

struct Size
{
    int cards = 200;
    int items = 2000;
    int goods = 300;
};

QString cardNumber(int index);
QString itemBarcode(int index);
bool isCard(const QString &cardNumber);

// Makes the shop in the folder (its de.ini and, for the file, data.mdb); on a server (the
// "host=H;port=P;user=U" form) a database of its own. False with the reason printed.
bool make(const QString &folder, const QString &server, const Size &size);

} // namespace SoakShop
