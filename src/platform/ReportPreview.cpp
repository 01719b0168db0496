/*
 * Shows a report in Qt's print preview and adds saving it as a PDF. The preview and the PDF both
 * go through renderOnLayout() with the same rows, so only the paint device differs.
 */
#include "ReportPreview.h"

#include "Messages.h"
#include "FileChoice.h"

#include <QAction>
#include <QPdfWriter>
#include <QPrinter>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

constexpr int PrinterResolution = 1200;

} // namespace

QString choosePdfFile(QWidget *parent)
{
    return chooseFileToSave(parent, u"保存为PDF"_s, u"PDF 文件 (*.pdf)"_s, u"pdf"_s);
}

ReportPreview::ReportPreview(const BandReport &report, const ReportRows &rows, QWidget *parent)
    : QPrintPreviewDialog(parent), m_report(report), m_rows(rows)
{
    // Text is measured at the printer's resolution: a fine one keeps the preview true to paper.
    printer()->setResolution(PrinterResolution);
    printer()->setPageLayout(BandReport::pageLayout());
    // The dialog emits this whenever it needs the pages anew, for instance after a change of paper
    // or orientation, so the report is rendered afresh each time.
    connect(this, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter *printer) { m_report.renderOnLayout(m_rows, *printer); });
    // The dialog has no call that returns its tool bar, so it is looked up among the children.
    QToolBar *bar = findChild<QToolBar *>();
    bar->addSeparator();
    connect(bar->addAction(u"保存为PDF"_s), &QAction::triggered, this, &ReportPreview::saveAsPdf);
}

void ReportPreview::saveAsPdf()
{
    const QString file = choosePdfFile(this);
    if (file.isEmpty())
        return;
    QPdfWriter writer(file);
    // Resolution and layout come from the preview's printer, so page settings changed there carry
    // over to the PDF.
    writer.setResolution(printer()->resolution());
    writer.setPageLayout(printer()->pageLayout());
    if (m_report.renderOnLayout(m_rows, writer) == 0)
        Messages::error(this, u"无法保存文件：%1"_s.arg(file));
}
