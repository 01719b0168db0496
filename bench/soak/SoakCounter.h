#pragma once

#include <QString>

// One counter of the soak run: logs in on the shop's de.ini through the program's own session and runs
// the real bookings at random, in a shop's mix, until it is killed or its time is up. Each booking is
// written down before it is made and after it said it was done (see SoakLog).
namespace SoakCounter {

struct Setup
{
    QString ini;
    QString logFile;
    QString tokenPrefix;   // unique to this run of this counter
    int seconds = 60;
    int cards = 0, items = 0, goods = 0;
};

int run(const Setup &setup);

} // namespace SoakCounter
