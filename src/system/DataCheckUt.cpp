/*
 * Shows stock, business and money figures in three groups of labels and prints them as a picture
 * of the window. The caption lists define the groups; makeGroup() files each value label in
 * m_values under its caption, and the computing methods write to it by the same caption. Each
 * figure from the database is one query through scalar(), the dated ones by way of periodValue().
 * Group A is computed on opening, while 查询 recomputes groups B and C. The queries of one run share
 * m_failed, so that a run reports a database error once.
 */
#include "DataCheckUt.h"

#include "core/Session.h"
#include "platform/Clock.h"
#include "platform/DateBox.h"
#include "platform/Messages.h"
#include "platform/Money.h"
#include "platform/NumberText.h"
#include "platform/ReportPreview.h"
#include "platform/WindowKeys.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Defined before MoneyCaptions, which copies it on initialisation; makeGroup() compares with it to
// find the pair in bold.
const QString TotalCaption = u"合计:"_s;
// The captions are also the keys of m_values, colon included, and must be unique across the three
// lists: a repeated one would replace the earlier label's entry.
const QStringList StockCaptions = {u"销售库记录数:"_s, u"销售库存总数:"_s, u"销售库存总金额:"_s,
                                   u"出租库记录数:"_s, u"出租库存总金额:"_s, u"在押押金:"_s};
const QStringList BusinessCaptions = {u"出租次数:"_s, u"实际收租金:"_s, u"销售次数:"_s, u"销售数量:"_s,
                                      u"销售金额:"_s,  u"进货次数:"_s,  u"进货数量:"_s, u"进货金额:"_s,
                                      u"退货次数:"_s, u"退货数量:"_s,  u"退货金额:"_s};
const QStringList MoneyCaptions = {u"收入笔数:"_s, u"收入金额:"_s, u"支出笔数:"_s, u"支出金额:"_s,
                                   TotalCaption};

// A money sum comes back as a count of ten-thousandths; anything else as the number it is, in plain
// digits (the server gives a sum of whole numbers as a floating-point number).
QString shownValue(const QVariant &value, bool money)
{
    // A sum over no rows is null in SQL and is shown as 0, unlike a failed query, which leaves the
    // figure blank.
    if (value.isNull())
        return u"0"_s;
    return money ? Money::fromStored(value).toString() : NumberText::plain(value);
}

} // namespace

TDataCheckFm::TDataCheckFm(QWidget *parent)
    : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // Only the system menu and minimise: the hints are customised, so that no maximise button is
    // added, and the summary keeps the size of its contents, which a window manager cannot maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(u"数据盘点"_s);
    buildUi();
    // The period starts as today: from today to tomorrow, both at midnight.
    const QDate today = Clock::now().date();
    m_from->setDate(today);
    // With 1 May and 2 May the period covers the whole of 1 May. The same date in both boxes would
    // find only rows stamped exactly at midnight.
    m_to->setDate(today.addDays(1));
    computeStock();
    ChaXun();
}

void TDataCheckFm::buildUi()
{
    m_from = new DateBox(this);
    m_to = new DateBox(this);
    m_from->setObjectName(u"时间从"_s);
    m_to->setObjectName(u"到"_s);
    auto *query = new QPushButton(u"查询"_s, this);
    auto *print = new QPushButton(u"打印"_s, this);
    auto *close = new QPushButton(u"关闭"_s, this);
    connect(query, &QPushButton::clicked, this, &TDataCheckFm::ChaXun);
    connect(print, &QPushButton::clicked, this, &TDataCheckFm::print);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    WindowKeys::apply(this, {.main = query, .cancel = close});

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(u"时间从:"_s, this));
    top->addWidget(m_from);
    top->addWidget(new QLabel(u"到"_s, this));
    top->addWidget(m_to);
    top->addStretch();
    top->addWidget(query);
    top->addWidget(print);
    top->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(top);
    layout->addWidget(makeGroup(u"A:"_s, StockCaptions, 3));
    layout->addWidget(makeGroup(u"B:"_s, BusinessCaptions, 3));
    layout->addWidget(makeGroup(u"C:"_s, MoneyCaptions, 2));
}

// Caption and value side by side, `columns` pairs to a line, in the order given.
QWidget *TDataCheckFm::makeGroup(const QString &title, const QStringList &captions, int columns)
{
    auto *group = new QGroupBox(title, this);
    auto *grid = new QGridLayout(group);
    for (int i = 0; i < captions.size(); ++i) {
        auto *caption = new QLabel(captions[i], group);
        auto *value = new QLabel(group);
        value->setObjectName(captions[i]);
        value->setMinimumWidth(90);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (captions[i] == TotalCaption) {
            QFont bold = caption->font();
            bold.setBold(true);
            caption->setFont(bold);
            value->setFont(bold);
        }
        grid->addWidget(caption, i / columns, 2 * (i % columns), Qt::AlignRight);
        grid->addWidget(value, i / columns, 2 * (i % columns) + 1);
        m_values.insert(captions[i], value);
    }
    return group;
}

QString TDataCheckFm::valueOf(const QString &caption) const
{
    const QLabel *label = m_values.value(caption);
    return label ? label->text() : QString();
}

// The caption must be one from the lists above: for another, m_values yields a null label here,
// where valueOf() returns an empty text.
void TDataCheckFm::setValue(const QString &caption, const QString &text)
{
    m_values[caption]->setText(text);
}

void TDataCheckFm::computeStock()
{
    m_failed = false;
    setValue(u"销售库记录数:"_s, scalar(u"select count(商品id) from 销售库"_s, {}, false));
    setValue(u"销售库存总数:"_s, scalar(u"select sum(库存) from 销售库"_s, {}, false));
    // Count times price stays in ten-thousandths: 3 pieces at 12.5 are 3 * 125000 = 375000, which
    // is 37.5.
    setValue(u"销售库存总金额:"_s, scalar(u"select sum(库存 * 定价) from 销售库"_s, {}, true));
    setValue(u"出租库记录数:"_s, scalar(u"select count(条形码) from 出租库"_s, {}, false));
    setValue(u"出租库存总金额:"_s, scalar(u"select sum(定价) from 出租库"_s, {}, true));
    setValue(u"在押押金:"_s, scalar(u"select sum(押金) from 出租记录 where 已还 = ?"_s, {u"否"_s}, true));
}

void TDataCheckFm::ChaXun()
{
    m_failed = false;
    setValue(u"收入笔数:"_s, periodValue(u"count(*)"_s, u"收入记录"_s, u"日期"_s, false));
    setValue(u"收入金额:"_s, periodValue(u"sum(金额)"_s, u"收入记录"_s, u"日期"_s, true));
    setValue(u"支出笔数:"_s, periodValue(u"count(*)"_s, u"支出记录"_s, u"日期"_s, false));
    setValue(u"支出金额:"_s, periodValue(u"sum(金额)"_s, u"支出记录"_s, u"日期"_s, true));
    // The total is worked out from the texts just shown, so both amounts must be set first: 300
    // income and 120 spent give 180. If either cannot be parsed or the subtraction gives nothing,
    // 合计 stays empty.
    const auto income = Money::parse(valueOf(u"收入金额:"_s));
    const auto spent = Money::parse(valueOf(u"支出金额:"_s));
    const auto total = income && spent ? income->minus(*spent) : std::nullopt;
    setValue(u"合计:"_s, total ? total->toString() : QString());

    setValue(u"出租次数:"_s, periodValue(u"count(*)"_s, u"出租记录"_s, u"出租日期"_s, false));
    setValue(u"实际收租金:"_s, periodValue(u"sum(实收租金)"_s, u"出租记录"_s, u"出租日期"_s, true));
    setValue(u"销售次数:"_s, periodValue(u"count(*)"_s, u"销售记录"_s, u"日期"_s, false));
    setValue(u"销售数量:"_s, periodValue(u"sum(数量)"_s, u"销售记录"_s, u"日期"_s, false));
    setValue(u"销售金额:"_s, periodValue(u"sum(合计)"_s, u"销售记录"_s, u"日期"_s, true));
    setValue(u"进货次数:"_s, periodValue(u"count(*)"_s, u"进货记录"_s, u"进货日期"_s, false));
    setValue(u"进货数量:"_s, periodValue(u"sum(进货数量)"_s, u"进货记录"_s, u"进货日期"_s, false));
    setValue(u"进货金额:"_s, periodValue(u"sum(总金额)"_s, u"进货记录"_s, u"进货日期"_s, true));
    setValue(u"退货次数:"_s, periodValue(u"count(*)"_s, u"退货记录"_s, u"日期"_s, false));
    setValue(u"退货数量:"_s, periodValue(u"sum(数量)"_s, u"退货记录"_s, u"日期"_s, false));
    setValue(u"退货金额:"_s, periodValue(u"sum(退还金额)"_s, u"退货记录"_s, u"日期"_s, true));
}

// Rows stamped from the first day's midnight up to the last day's midnight, both included.
QString TDataCheckFm::periodValue(const QString &expression, const QString &table,
                                  const QString &dateColumn, bool money)
{
    // Expression, table and column become part of the statement as text, so they must be fixed
    // names as in ChaXun(); only the two dates are bound.
    return scalar(u"select "_s + expression + u" from "_s + table + u" where "_s + dateColumn
                      + u" >= ? and "_s + dateColumn + u" <= ?"_s,
                  {Clock::midnight(m_from->date()), Clock::midnight(m_to->date())}, money);
}

// The statement should yield a single figure, as only the first column of the first row is read.
// Values are bound in the order of the question marks.
QString TDataCheckFm::scalar(const QString &sql, const QVariantList &values, bool money)
{
    QSqlQuery q(Session::db());
    q.prepare(sql);
    for (const QVariant &value : values)
        q.addBindValue(value);
    if (q.exec() && q.next())
        return shownValue(q.value(0), money);
    // One box for the whole summary, not one per figure.
    if (!m_failed)
        Messages::databaseError(this, q.lastError());
    m_failed = true;
    return QString();
}

void TDataCheckFm::print()
{
    // Taken before a question or file dialog opens. The picture is the dialog as it stands, dates
    // and buttons included; no query runs again.
    const QPixmap image = grab();
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    QString pdfFile;
    if (printer.isNull()) {
        if (!Messages::ask(this, u"没有找到可用的打印机,是否把盘点表保存为PDF文件?"_s))
            return;
        pdfFile = choosePdfFile(this);
        if (pdfFile.isEmpty())
            return;
    }
    QPrinter device(printer, QPrinter::HighResolution);
    // pdfFile is filled only when there is no printer, so it also decides between paper and PDF.
    if (!pdfFile.isEmpty()) {
        device.setOutputFormat(QPrinter::PdfFormat);
        device.setOutputFileName(pdfFile);
    }
    QPainter painter;
    if (!painter.begin(&device)) {
        Messages::error(this, u"无法打印盘点表!"_s);
        return;
    }
    const QRect page = painter.viewport();
    // The largest size that fits the page with the proportions kept: 600 x 400 on a page of 4800 x
    // 6800 becomes 4800 x 3200, set at the top left.
    const QSize size = image.size().scaled(page.size(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(page.topLeft(), size), image);
    painter.end();
}
