#pragma once

#include <QString>
#include <functional>

class QWidget;

// A window that holds something not yet settled asks before it closes: while `pending` holds, closing
// the window (its title bar, a button that closes it, Esc) asks the question, and only 是 closes it.
namespace CloseQuestion {

void install(QWidget *window, std::function<bool()> pending, const QString &question);

} // namespace CloseQuestion
