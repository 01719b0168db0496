#include "NumberEdit.h"

#include <QValidator>

namespace {

// Refuses every change that would bring a character the box does not take: the line edit runs it
// on typed, pasted and dropped text alike, and undoes such a change whole.
class KindValidator : public QValidator
{
public:
    KindValidator(NumberEdit::Kind kind, QObject *parent)
        : QValidator(parent)
        , m_kind(kind)
    {
    }

    State validate(QString &input, int &) const override
    {
        for (QChar c : std::as_const(input)) {
            if (!NumberEdit::takes(m_kind, c))
                return Invalid;
        }
        return Acceptable;
    }

private:
    NumberEdit::Kind m_kind;
};

} // namespace

NumberEdit::NumberEdit(Kind kind, QWidget *parent)
    : QLineEdit(parent)
    , m_kind(kind)
{
    setValidator(new KindValidator(kind, this));
    // No input method: what it composes would reach the box as one commit, past the keys.
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

bool NumberEdit::takes(Kind kind, QChar c)
{
    if (c >= u'0' && c <= u'9')
        return true;
    if (c == u'.')
        return kind != Kind::Whole;
    if (c == u'-')
        return kind == Kind::SignedDecimal;
    return false;
}

std::optional<Money> NumberEdit::money() const
{
    return m_kind == Kind::SignedDecimal ? Money::parse(text()) : Money::parseUnsigned(text());
}
