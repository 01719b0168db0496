/*
 * Cuts by the label's own font metrics and clears the tooltip when nothing was cut.
 */
#include "ElidedText.h"

#include <QFontMetrics>
#include <QLabel>

void showElided(QLabel *label, const QString &text, int maxWidth)
{
    const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, maxWidth);
    label->setText(shown);
    label->setToolTip(shown == text ? QString() : text);
}
