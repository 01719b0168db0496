#pragma once

#include <QDialog>
#include <optional>

class NumberEdit;

// The small dialog in which a desk changes one amount of a list row: a label, one box that takes
// digits and the point, "确定" (the default button) and "取消"; the title bar has no buttons.
class AmountEntryWindow : public QDialog
{
    Q_OBJECT

Q_SIGNALS:
    // "确定" with an amount in the box: the amount in its shortest form.
    void amountEntered(const QString &amount);

protected:
    AmountEntryWindow(const QString &caption, const QString &label, const QString &current,
                      QWidget *parent);
    // Shows the dialog (which deletes itself when closed); the new text of the amount, or nothing
    // when it stays.
    static std::optional<QString> ask(AmountEntryWindow *dialog);

private:
    void buildUi(const QString &label, const QString &current);
    void confirm();

    NumberEdit *m_amount = nullptr;
};
