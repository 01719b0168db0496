/*
 * Prepares what record windows need: a setup with the session's connection and an export of all
 * fields, and grid columns whose kinds follow from the schema's type for each field name.
 */
#include "ShopRecords.h"

#include "platform/BandReport.h"
#include "platform/DmUt.h"
#include "core/Schema.h"
#include "core/Session.h"

using namespace Qt::StringLiterals;

namespace ShopRecords {

RecordWindowSetup setup()
{
    RecordWindowSetup s;
    s.db = Session::db();
    s.exportRows = [](const ReportRows &rows, QWidget *parent) {
        TDmFm::instance()->ExportToExcel(rows, 0, rows.fieldCount() - 1, parent);
    };
    return s;
}

QList<DataGridColumn> columnsOf(const QStringList &fields, const QStringList &hidden)
{
    using Kind = DataGridColumn::Kind;
    QList<DataGridColumn> columns;
    for (const QString &field : fields) {
        Kind kind = Kind::Text;
        switch (Schema::typeOfColumn(field)) {
        case Schema::Type::Key:
        case Schema::Type::Integer:
        case Schema::Type::Factor: kind = Kind::Number; break;
        case Schema::Type::Money: kind = Kind::Money; break;
        case Schema::Type::DateTime: kind = Kind::DateTime; break;
        default: break;
        }
        // The key is stored as "id" whatever a window calls it.
        const bool key = field.compare(u"id"_s, Qt::CaseInsensitive) == 0;
        // A field given as "ID" is stored as "id" but keeps "ID" as the window's name for it. The
        // hidden list must spell it "ID" too, since contains() minds case.
        columns.append({key ? u"id"_s : field, field, kind, !hidden.contains(field)});
    }
    return columns;
}

} // namespace ShopRecords
