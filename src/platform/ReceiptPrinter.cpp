/*
 * Takes a finished slip to paper, to a PDF file or to the test sink. Desk::booked() keeps the slip
 * and goes through afterBooking(), which decides whether to print at all; print() then picks the
 * destination, and reprint() enters there directly with the kept slip.
 */
#include "ReceiptPrinter.h"

#include "platform/Messages.h"
#include "platform/ReportPreview.h"

#include <QPrinter>
#include <QPrinterInfo>

using namespace Qt::StringLiterals;

namespace ReceiptPrinter {

namespace {

Sink &sink()
{
    // Built at first use, so setSink() does not depend on the order in which static objects are
    // initialised. An empty function means real printing.
    static Sink hook;
    return hook;
}

QPrinterInfo printerNamed(const QString &name)
{
    // An unknown name, or a system without a default printer, gives a null info, which print()
    // answers with the PDF offer.
    return name.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(name);
}

void offerPdf(QWidget *parent, const ReceiptSlip &slip, const QString &printerName)
{
    const QString missing = printerName.isEmpty() ? u"没有找到可用的打印机"_s : u"没有找到打印机 %1"_s.arg(printerName);
    if (!Messages::ask(parent, missing + u",是否把小票保存为PDF文件?"_s))
        return;
    const QString file = choosePdfFile(parent);
    if (!file.isEmpty() && !slip.saveAsPdf(file))
        Messages::error(parent, u"无法保存文件：%1"_s.arg(file));
}

} // namespace

void print(QWidget *parent, const ReceiptSlip &slip, const QString &printerName)
{
    if (sink()) {
        sink()(slip, printerName);
        return;
    }
    const QPrinterInfo info = printerNamed(printerName);
    if (info.isNull()) {
        offerPdf(parent, slip, printerName);
        return;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    if (!slip.printOn(printer))
        Messages::error(parent, u"无法在打印机 %1 上打印小票!"_s.arg(info.printerName()));
}

void afterBooking(QWidget *parent, const ReceiptSlip &slip, When when, const QString &printerName)
{
    if (when == When::Always || (when == When::Ask && Messages::ask(parent, u"是否打印小票?"_s)))
        print(parent, slip, printerName);
}

void Desk::booked(QWidget *parent, ReceiptSlip slip, When when, const QString &printerName)
{
    // Kept before the question is asked, so a slip that was declined, or skipped under
    // When::Never, can still be reprinted.
    m_last = std::move(slip);
    afterBooking(parent, m_last, when, printerName);
}

void Desk::reprint(QWidget *parent, const QString &printerName) const
{
    if (m_last.isEmpty())
        Messages::inform(parent, u"还没有可以重印的小票。"_s);
    else
        print(parent, m_last, printerName);
}

void setSink(Sink hook) { sink() = std::move(hook); }

} // namespace ReceiptPrinter
