#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class QPageLayout;
class QPagedPaintDevice;
class QPaintDevice;
class QPainter;
class QRectF;
class QWidget;

struct ReportColumn
{
    QString caption;
    int field;   // column index in the row source
};

// What a report walks: the rows a grid shows, in its order. A layout walks the rows twice: the
// first rows to size the columns, then all of them.
class ReportRows
{
public:
    virtual ~ReportRows() = default;
    virtual int fieldCount() const = 0;
    virtual QString fieldName(int field) const = 0;
    // The index of the field of that name (case ignored), or -1.
    int fieldIndex(const QString &name) const;
    // Calls visit(row values) for every row from the first to the last; stops early when visit
    // returns false.
    virtual void forEachRow(const std::function<bool(const QVariantList &)> &visit) const = 0;
};

// A report laid out in bands with QPainter: either a list (a band of column captions at the top of
// every page, then one data band per row, a long text wrapped to at most three lines and cut off at
// its cell's edges) or barcode labels (one 20 mm band per row: a name and the Code 128 symbol of a
// code, or the code as text when no symbol can hold it). Rows are painted as they are walked,
// never held.
class BandReport
{
public:
    explicit BandReport(QList<ReportColumn> columns);
    static BandReport labels(int nameField, int codeField);

    // The page reports are made for: A4 portrait, 10 mm margins.
    static QPageLayout pageLayout();
    // How a value prints: moments as "yyyy-MM-dd hh:mm:ss" (just the date at midnight), numbers in
    // their shortest form, null as nothing, anything else as its text.
    static QString cellText(const QVariant &value);

    // Lays the pages out on the device, on pageLayout(); returns the page count.
    int render(const ReportRows &rows, QPagedPaintDevice &device) const;
    // The same on the page layout the device already has (a preview's page set-up may change it);
    // 0 when the device cannot be painted on.
    int renderOnLayout(const ReportRows &rows, QPagedPaintDevice &device) const;
    bool savePdf(const ReportRows &rows, const QString &file) const;
    // The modal preview: zoom, print, page set-up, and "保存为PDF".
    void preview(const ReportRows &rows, QWidget *parent) const;

    // Lays the pages out through a painter into area (pixels of the painter's device); nextPage()
    // starts the next page, or returns false to stop. Returns the page count.
    int paint(const ReportRows &rows, QPainter &painter, const QRectF &area,
              const std::function<bool()> &nextPage) const;
    // The widths a list gives its columns on a device across the given width: each column's share
    // follows its caption and the texts of the first rows.
    QList<qreal> columnWidths(const ReportRows &rows, const QPaintDevice &device, qreal width) const;

private:
    struct Label
    {
        int nameField;
        int codeField;
    };
    int paintList(const ReportRows &rows, QPainter &painter, const QRectF &area,
                  const std::function<bool()> &nextPage) const;
    int paintLabels(const ReportRows &rows, QPainter &painter, const QRectF &area,
                    const std::function<bool()> &nextPage) const;

    QList<ReportColumn> m_columns;
    std::optional<Label> m_label;
};
