/*
 * Imports one table file into the installation's database without a window. The arguments are
 * checked before the session is begun; then importInto reads the file, checks its rows against
 * what the database knows, reports the refused ones and writes the rest. Failures and refusals go
 * to err, the closing counts to out, and the session is ended whether or not the database could be
 * opened.
 */
#include "ImportCommand.h"

#include "bookings/ImportBooking.h"
#include "core/Session.h"
#include "platform/Clock.h"
#include "platform/PasswordHash.h"
#include "platform/TableFile.h"

#include <QTextStream>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The operator named in the log for an import from the command line.
const QString CommandLineOperator = u"命令行"_s;

int failed(QTextStream &err, const QString &text)
{
    err << text << u'\n';
    return 1;
}

void tellRefused(const QList<Import::CheckedRow> &rows, QTextStream &err)
{
    for (const Import::CheckedRow &row : rows) {
        if (!row.accepted())
            err << u"第 "_s << row.line << u" 行不导入: "_s << row.refusal << u'\n';
    }
}

// Each stage returns early with code 1, so ImportBooking::write is reached only after the file was
// read and its rows were checked.
int importInto(Import::Kind kind, const QString &file, QTextStream &out, QTextStream &err)
{
    QString error;
    const std::optional<TableFile::Table> table = TableFile::read(file, &error);
    if (!table)
        return failed(err, error);
    const Booking::Result<Import::Known> known = ImportBooking::known(Session::db(), kind);
    if (!known.ok())
        return failed(err, known.failure().text);
    const QList<Import::CheckedRow> rows = Import::check(kind, table->rows, table->lines,
                                                         Import::matchTitles(kind, table->titles), known.value(),
                                                         Clock::now().date());
    tellRefused(rows, err);
    // none_of is also true for an empty list, so a file without rows ends here too, with code 1.
    if (std::none_of(rows.cbegin(), rows.cend(), [](const Import::CheckedRow &r) { return r.accepted(); }))
        return failed(err, u"没有可导入的行。"_s);
    ImportBooking::Stamp stamp{CommandLineOperator, Clock::now(), {}, file};
    // Hashed once for the whole import. For rental and sales goods the field stays empty.
    if (kind == Import::Kind::Members)
        stamp.memberPasswordHash = PasswordHash::hash(Session::installation().initialMemberPassword);
    const Booking::Result<ImportBooking::Counts> written = ImportBooking::write(Session::db(), kind, rows, stamp);
    if (!written.ok())
        return failed(err, u"导入失败: "_s + written.failure().text);
    out << Import::kindName(kind) << u": 导入 "_s << written.value().written << u" 行，拒绝 "_s
        << written.value().refused << u" 行。"_s << u'\n';
    return 0;
}

} // namespace

int runImportCommand(const QStringList &args, const QString &installFolder, QTextStream &out, QTextStream &err)
{
    // The count is tested before args[0] is read. "members" without a file name and an unknown
    // word both give nullopt, and so code 2.
    const std::optional<Import::Kind> kind = args.size() == 2 ? Import::kindOfWord(args[0]) : std::nullopt;
    if (!kind) {
        err << u"--import 需要 members、rental 或 sales 和一个文件名。"_s << u'\n';
        return 2;
    }
    Session::begin(installFolder + u"/de.ini"_s);
    Session::readSettings();
    // The code is kept in a variable so that Session::end runs on both outcomes, and after
    // failureReason has been read.
    const int code = Session::open() ? importInto(*kind, args[1], out, err)
                                     : failed(err, u"无法连接数据库: "_s + Session::failureReason());
    Session::end();
    return code;
}
