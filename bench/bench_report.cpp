// Lays out a 10 000-row list report (five columns like the administrator log) and 2 000 barcode
// labels to PDF, and prints how long each took and the resident memory at its peak.
//
//   QT_QPA_PLATFORM=offscreen bench_report [ROWS]
#include "platform/BandReport.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

// Rows made as they are walked, so the report's own memory is what is measured.
class GeneratedRows : public ReportRows
{
public:
    explicit GeneratedRows(int count) : m_count(count) {}
    int fieldCount() const override { return 5; }
    QString fieldName(int field) const override
    {
        return QStringList{u"id"_s, u"事件"_s, u"日期"_s, u"管理员"_s, u"说明"_s}.value(field);
    }
    void forEachRow(const std::function<bool(const QVariantList &)> &visit) const override
    {
        const QDateTime start(QDate(2026, 1, 1), QTime(9, 0));
        for (int i = 1; i <= m_count; ++i) {
            if (!visit({i, i % 2 ? u"修改库存"_s : u"出租转销售"_s, start.addSecs(i * 97L), u"超级管理员"_s,
                        u"条形码:R%1"_s.arg(i, 8, 10, QChar(u'0'))}))
                return;
        }
    }

private:
    int m_count;
};

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

void time(QTextStream &out, const QString &what, const BandReport &report, const ReportRows &rows,
          const QString &file)
{
    QPdfWriter pdf(file);
    QElapsedTimer timer;
    timer.start();
    const int pages = report.render(rows, pdf);
    out << what << ": " << pages << " pages in " << timer.elapsed() / 1000.0 << " s, peak "
        << peakMegabytes() << " MB\n";
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    QTemporaryDir dir;
    QTextStream out(stdout);
    const BandReport list({{u"id"_s, 0}, {u"事件"_s, 1}, {u"日期"_s, 2}, {u"管理员"_s, 3}, {u"说明"_s, 4}});
    time(out, QString::number(rows) + u"-row list report"_s, list, GeneratedRows(rows), dir.filePath(u"list.pdf"_s));
    time(out, u"2000 barcode labels"_s, BandReport::labels(1, 4), GeneratedRows(2000), dir.filePath(u"labels.pdf"_s));
    return 0;
}
