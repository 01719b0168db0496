#pragma once

#include "platform/Money.h"

#include <QLineEdit>
#include <optional>

// A box for numbers that takes no character that cannot be part of its kind of number, however it
// comes: typed, pasted (Ctrl+V, the middle mouse button) or dropped. Keys that type nothing (arrows,
// Tab, Enter) and control keys work as in any box. What it holds may still be no number ("1.2.3"),
// so the window checks the value before using it.
class NumberEdit : public QLineEdit
{
    Q_OBJECT

public:
    enum class Kind {
        Whole,          // digits
        Decimal,        // digits and the point
        SignedDecimal,  // digits, the point and the minus sign
    };

    explicit NumberEdit(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    static bool takes(Kind kind, QChar c);

    // The amount in the box; nothing when its text is none. Only a SignedDecimal box holds a
    // negative one: the others refuse a sign, also in a text the window put there.
    std::optional<Money> money() const;

private:
    Kind m_kind;
};
