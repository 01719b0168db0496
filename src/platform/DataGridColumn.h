#pragma once

#include <QString>
#include <QVariant>

// One column of a grid: the query's field it shows, its title, how its values look, whether it is on
// screen.
struct DataGridColumn
{
    enum class Kind { Text, Number, Money, Date, DateTime };

    QString field;
    QString caption;
    Kind kind = Kind::Text;
    bool visible = true;

    // A value as the grid shows it: money in its shortest decimal form, dates as dates, null as nothing.
    QString displayText(const QVariant &value) const;
    bool isNumeric() const { return kind == Kind::Number || kind == Kind::Money; }
};
