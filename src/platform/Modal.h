#pragma once

#include <QPointer>
#include <functional>

class QDialog;
class QWidget;

// Every modal window of the program is shown through showModal(), so that tests can take the
// place of the modal loop and work the window themselves.
namespace Modal {

int showModal(QDialog *dialog);

// Test hook: while set, showModal() hands the dialog to the interceptor instead of exec().
using Interceptor = std::function<int(QDialog *)>;
void setInterceptor(Interceptor interceptor);

// One program-wide reference per window class: the command that opens a window creates it only when
// the reference is empty; the window deletes itself on close, which empties the reference.
template <class Window>
QPointer<Window> &reference()
{
    static QPointer<Window> ref;
    return ref;
}

template <class Window, class... Args>
int open(QWidget *owner, Args &&...args)
{
    QPointer<Window> &ref = reference<Window>();
    if (!ref)
        ref = new Window(owner, std::forward<Args>(args)...);
    return showModal(ref);
}

} // namespace Modal
