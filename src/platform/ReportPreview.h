#pragma once

#include "BandReport.h"

#include <QPrintPreviewDialog>

// Asks for a PDF file to save to; empty when the operator cancels.
QString choosePdfFile(QWidget *parent);

// The preview window of a band report: Qt's preview (zoom, page set-up, print) with a tool-bar
// button "保存为PDF" that saves the pages as they are set up.
class ReportPreview : public QPrintPreviewDialog
{
    Q_OBJECT

public:
    ReportPreview(const BandReport &report, const ReportRows &rows, QWidget *parent);

private:
    void saveAsPdf();

    BandReport m_report;
    const ReportRows &m_rows;
};
