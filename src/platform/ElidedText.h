#pragma once

class QLabel;
class QString;

// Shows the text in the label cut to at most maxWidth pixels with "…" at the end, so that a long text
// (a shop's title) never widens its window past the screen; the whole text is the label's tooltip.
void showElided(QLabel *label, const QString &text, int maxWidth);
