#include "NumberEdit.h"

#include <QKeyEvent>

NumberEdit::NumberEdit(Kind kind, QWidget *parent)
    : QLineEdit(parent)
    , m_kind(kind)
{
    // No input method: it would commit text past the key filter.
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

void NumberEdit::keyPressEvent(QKeyEvent *event)
{
    // A key held with Ctrl or Alt is a command (Ctrl+S), whatever text the platform gives it.
    const QString typed = event->text();
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool typesText = !command && !typed.isEmpty() && typed.at(0).isPrint();
    if (typesText) {
        for (QChar c : typed) {
            if (!takes(m_kind, c)) {
                event->accept();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}
