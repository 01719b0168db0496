#pragma once

#include <QLineEdit>

// A box for numbers that ignores every typed character that cannot be part of its kind of number.
// Keys that type nothing (arrows, Tab, Enter) and control keys (backspace, copy, paste) work as in
// any box; pasted text is taken as it is, so the window still checks the value before using it.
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

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    Kind m_kind;
};
