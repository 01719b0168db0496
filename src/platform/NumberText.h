#pragma once

#include <QString>
#include <QVariant>

// Numbers as the windows show them: plain decimal digits, never an exponent. A sum the server gives
// back as a floating-point number (PostgreSQL's numeric) shows whole when it is whole: 100000, not
// 1e+05.
namespace NumberText {

// The shortest decimal form of the number: 100000, 0.12345, -2.5.
QString plain(double value);
// A value read from the database: floating-point values as plain(), anything else as its text.
QString plain(const QVariant &value);

} // namespace NumberText
