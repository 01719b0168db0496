#pragma once

#include "platform/ReceiptSlip.h"

#include <QString>
#include <functional>

class QWidget;

// Puts a desk's slip on the receipt printer, through the system's printers.
namespace ReceiptPrinter {

enum class When { Always, Ask, Never };

// Prints the slip on the named printer (empty: the system's default one). Without a printer it offers
// to save the slip as a PDF file; a printer that does not start is told.
void print(QWidget *parent, const ReceiptSlip &slip, const QString &printerName);
// After a booking: prints the slip, asks first, or does nothing, as `when` says.
void afterBooking(QWidget *parent, const ReceiptSlip &slip, When when, const QString &printerName);

// Test hook: while set, a slip to print is handed to the sink instead of a printer.
using Sink = std::function<void(const ReceiptSlip &slip, const QString &printerName)>;
void setSink(Sink sink);

// A desk's slips: each booking's slip printed as the shop set it, the last one kept for 重印.
class Desk
{
public:
    void booked(QWidget *parent, ReceiptSlip slip, When when, const QString &printerName);
    // 重印: the last slip again; before the first booking, a message that there is none.
    void reprint(QWidget *parent, const QString &printerName) const;
    const ReceiptSlip &last() const { return m_last; }

private:
    ReceiptSlip m_last;
};

} // namespace ReceiptPrinter
