/*
 * Runs a dialog modally, or hands it to the interceptor if one is set; either way it deletes
 * itself on close.
 */
#include "Modal.h"

#include <QDialog>

namespace {

Modal::Interceptor &interceptor()
{
    static Modal::Interceptor i;
    return i;
}

} // namespace

namespace Modal {

int showModal(QDialog *dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (interceptor())
        return interceptor()(dialog);
    return dialog->exec();
}

void setInterceptor(Interceptor i)
{
    interceptor() = std::move(i);
}

} // namespace Modal
