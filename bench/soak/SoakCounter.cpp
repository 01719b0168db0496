/*
 * Plays one shop counter for a given number of seconds: it draws a random kind of booking, reads
 * what that needs, writes the intended effect to a log, makes the booking and logs how it ended.
 * The plan functions only read the shop and describe the effect; the write happens when
 * Counter::book calls the plan. The intent goes to the log before the booking starts, so that rows
 * left by a killed counter can still be traced to it. The link is a token, unique to the booking,
 * which is logged and also stored in a text column of the booking's rows.
 */
#include "SoakCounter.h"

#include "SoakLog.h"
#include "SoakShop.h"
#include "bookings/CashBooking.h"
#include "bookings/CustomerReturn.h"
#include "bookings/RentalBooking.h"
#include "bookings/ReturnBooking.h"
#include "bookings/SaleBooking.h"
#include "bookings/StockIn.h"
#include "bookings/TopUpBooking.h"
#include "core/Session.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;
using SoakLog::Change;
using SoakLog::Rows;

namespace SoakCounter {

namespace {

using Of = Change::Of;

// What one kind of booking needs: its inputs read and its intent described (nothing when there is
// nothing to book now), and the call of the booking itself.
struct Plan
{
    // Both halves must describe the same booking: whatever book writes has to show in the rows and
    // changes of the intent, or the check reports a difference that is none.
    SoakLog::Intent intent;
    // Holds its own copies of the inputs, as the planner's locals are gone when it is called. The
    // order number is set only on success.
    std::function<std::optional<Booking::Failure>(qint64 *orderNumber)> book;
};

// Keeps a reference to the setup, which has to outlive it. The log is named here but opened in
// run().
class Counter
{
public:
    explicit Counter(const Setup &setup)
        : m_setup(setup)
        , m_log(setup.logFile)
    {
    }

    int run();

private:
    std::optional<Plan> planRental();
    std::optional<Plan> planReturn();
    std::optional<Plan> planSale();
    std::optional<Plan> planCustomerReturn();
    std::optional<Plan> planTopUp();
    std::optional<Plan> planRestock();
    std::optional<Plan> planCashEntry(bool income);
    std::optional<Plan> planOf(int roll);
    void book(Plan plan);
    void write(const QString &line);

    // A prefix s3.1 gives s3.1.1, s3.1.2 and so on. SoakCheck knows a token by an s and three
    // numbers with dots between, so the prefix must supply the s and the first two. Counting
    // begins anew with each Counter, so a prefix must not be used for two of them in one soak.
    QString nextToken() { return m_setup.tokenPrefix + u'.' + QString::number(++m_sequence); }
    // Gives 0 to below - 1; below has to be at least 1.
    int pick(int below) { return int(QRandomGenerator::global()->bounded(below)); }
    // Steps of half a yuan, never zero: for 5 yuan the factor runs from 1 to 10, which gives 0.50
    // to 5.00.
    Money amountUpTo(int yuan) { return Money::fromStored((1 + pick(yuan * 2)) * Money::Scale / 2); }
    QString anyCard() { return SoakShop::cardNumber(pick(m_setup.cards)); }

    // The booking's call as a plan keeps it: its failure, or nothing and the order number it gave back.
    // It is one attempt, tried as a shop assistant would: a try whose outcome could not be settled yet
    // is tried again (the same attempt) until it is known.
    template <typename T>
    static auto keep(std::function<Booking::Result<T>(const QSqlDatabase &, const QString &)> call,
                     std::function<qint64(const T &)> number = {})
    {
        return [call, number](qint64 *orderNumber) -> std::optional<Booking::Failure> {
            // Made inside the call, so each booking has its own attempt, while all tries of that
            // booking share it.
            Booking::Attempt attempt;
            Booking::Result<T> result = Booking::once<T>(attempt, Session::db, call);
            // The minute begins after the first try. If the outcome is still open then, the
            // failure is logged although the rows may be there; the check counts such a booking as
            // failed but stored.
            const QDeadlineTimer giveUp(60 * 1000);
            while (attempt.isUnsettled() && !giveUp.hasExpired()) {
                QThread::msleep(200);
                result = Booking::once<T>(attempt, Session::db, call);
            }
            if (!result.ok())
                return result.failure();
            *orderNumber = number ? number(result.value()) : 0;
            return std::nullopt;
        };
    }

    const Setup &m_setup;
    QFile m_log;
    qint64 m_sequence = 0;
    QString m_operator;
};

// The values fill the question marks in order. A failed query looks like an empty result, so with
// the server away a planner that depends on it finds nothing to book and the counter draws again.
QList<QSqlRecord> rows(const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(Session::db());
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    QList<QSqlRecord> out;
    if (q.exec()) {
        while (q.next())
            out.append(q.record());
    }
    return out;
}

// An empty table gives a null maximum, which becomes 0.
qint64 largestId(const QString &table)
{
    const QList<QSqlRecord> found = rows(u"select max(id) from "_s + table);
    return found.isEmpty() ? 0 : found.first().value(0).toLongLong();
}

// Starts at a random barcode and takes the next one to three free items. Nothing is reserved by
// reading them, so another counter may rent the same items first. The only figure the intent
// expects to change is the times lent.
std::optional<Plan> Counter::planRental()
{
    const QList<QSqlRecord> items = rows(u"select 条形码, 商品名称 from 出租库 where 状态 = '待租' and 条形码 >= ? "
                                         "order by 条形码 limit ?"_s,
                                         {SoakShop::itemBarcode(pick(m_setup.items)), 1 + pick(3)});
    if (items.isEmpty())
        return std::nullopt;
    RentalBooking::Rental rental;
    rental.cardNumber = anyCard();
    rental.operatorName = m_operator;
    rental.moment = Clock::now();
    Plan plan;
    // The last two fields tell the check where the order number is stored, to compare it with the
    // one given back.
    plan.intent = {nextToken(), u"rent"_s, {}, {}, u"出租记录"_s, u"出租单号"_s};
    // The token takes the place of the member's name, the column in which the check looks for
    // rentals.
    rental.memberName = plan.intent.token;
    for (const QSqlRecord &item : items) {
        const QString barcode = item.value(0).toString();
        rental.lines.append({barcode, item.value(1).toString(), {}, Money::fromStored(10 * Money::Scale),
                             Money::fromStored(Money::Scale)});
        plan.intent.changes.append({Of::TimesLent, barcode, 1});
    }
    plan.intent.rows = {{u"出租记录"_s, u"会员姓名"_s, int(items.size())}};
    // The key exists only once the attempt runs, so the lambda has to be mutable to put it into
    // its own copy of the rental.
    plan.book = keep<qint64>([rental](const QSqlDatabase &db, const QString &key) mutable {
                                 rental.attemptKey = key;
                                 return RentalBooking::book(db, rental);
                             },
                             [](const qint64 &n) { return n; });
    return plan;
}

std::optional<Plan> Counter::planReturn()
{
    // Any id from 0 up to just below the largest may be the start, and the query moves on to the
    // next open record, so gaps and returned items do no harm. The maximum with 1 keeps pick()
    // valid on an empty table.
    const QList<QSqlRecord> open = rows(u"select id, 条形码, 会员卡号 from 出租记录 where 已还 = '否' and id >= ? "
                                        "order by id limit ?"_s,
                                        {pick(int(std::max<qint64>(1, largestId(u"出租记录"_s)))), 1 + pick(2)});
    if (open.isEmpty())
        return std::nullopt;
    ReturnBooking::Return giveBack;
    giveBack.payment = pick(2) ? ReturnBooking::CashPayment : ReturnBooking::CardPayment;
    giveBack.operatorName = m_operator;
    giveBack.moment = Clock::now();
    Plan plan;
    plan.intent = {nextToken(), u"return"_s, {}, {}, {}, {}};
    giveBack.note = plan.intent.token;
    for (const QSqlRecord &record : open) {
        const Money rent = amountUpTo(5);
        const QString card = record.value(2).toString();
        // Each line carries the card of its own rental record, so a return paid by card may draw
        // on two different cards, each with its own rent.
        giveBack.lines.append({record.value(0).toLongLong(), record.value(1).toString(), card, {}, 1, rent});
        if (giveBack.payment == ReturnBooking::CardPayment)
            plan.intent.changes.append({Of::Balance, card, -rent.stored()});
        else
            plan.intent.changes.append({Of::Income, {}, rent.stored()});
    }
    // The token goes into the return note of the existing rental rows, and a cash return also adds
    // one income row per item, unlike a sale, which has one for its total.
    plan.intent.rows = {{u"出租记录"_s, u"归还说明"_s, int(open.size())}};
    if (giveBack.payment == ReturnBooking::CashPayment)
        plan.intent.rows.append({u"收入记录"_s, u"说明"_s, int(open.size())});
    plan.book = keep<Booking::Done>([giveBack](const QSqlDatabase &db, const QString &key) mutable {
        giveBack.attemptKey = key;
        return ReturnBooking::book(db, giveBack);
    });
    return plan;
}

std::optional<Plan> Counter::planSale()
{
    const QList<QSqlRecord> goods = rows(u"select 商品id, 条形码, 商品名称, 定价 from 销售库 where 商品id >= ? "
                                         "order by 商品id limit ?"_s,
                                         {1 + pick(m_setup.goods), 1 + pick(3)});
    if (goods.isEmpty())
        return std::nullopt;
    SaleBooking::Sale sale;
    // Seven sales in ten go to a member. The others are walk-in sales, which get no points.
    const bool member = pick(10) < 7;
    sale.cardNumber = member ? anyCard() : u"散客"_s;
    // The condition reads as (member and pick(2)), so a walk-in always pays cash and a member pays
    // by card half the time.
    sale.payment = member && pick(2) ? SaleBooking::CardPayment : SaleBooking::CashPayment;
    sale.operatorName = m_operator;
    sale.moment = Clock::now();
    Plan plan;
    plan.intent = {nextToken(), u"sale"_s, {}, {}, u"销售记录"_s, u"销售单号"_s};
    sale.name = plan.intent.token;
    for (const QSqlRecord &row : goods) {
        const Money price = Money::fromStored(row.value(3));
        const qint64 quantity = 1 + pick(2);
        SaleBooking::Line line{row.value(1).toString(), row.value(2).toString(), price, price, quantity,
                               Money::fromStored(Money::Scale), Money::fromStored(price.stored() * quantity),
                               row.value(0).toLongLong()};
        sale.lines.append(line);
        // The stock falls by the quantity, not by one per line; a line of 2 pieces at 12.50 takes
        // 2 from stock and adds 25.00 to the total.
        plan.intent.changes.append({Of::Stock, row.value(0).toString(), -quantity});
    }
    // Total and points come from SaleBooking's own functions, so the intent follows when the rules
    // there change.
    const Money total = *SaleBooking::totalOf(sale.lines);
    if (member)
        plan.intent.changes.append({Of::Points, sale.cardNumber, SaleBooking::pointsFor(total)});
    if (sale.payment == SaleBooking::CardPayment)
        plan.intent.changes.append({Of::Balance, sale.cardNumber, -total.stored()});
    else
        plan.intent.changes.append({Of::Income, {}, total.stored()});
    plan.intent.rows = {{u"销售记录"_s, u"姓名"_s, int(goods.size())}};
    // One row for the whole sale, however many goods it has, and with the token in the name column
    // instead of the note.
    if (sale.payment == SaleBooking::CashPayment)
        plan.intent.rows.append({u"收入记录"_s, u"会员姓名"_s, 1});
    plan.book = keep<qint64>([sale](const QSqlDatabase &db, const QString &key) mutable {
                                 sale.attemptKey = key;
                                 return SaleBooking::book(db, sale);
                             },
                             [](const qint64 &n) { return n; });
    return plan;
}

std::optional<Plan> Counter::planCustomerReturn()
{
    // The whole row is read because the request takes the sale as a record. One piece is given
    // back at its sale price.
    const QList<QSqlRecord> sold = rows(u"select * from 销售记录 where id >= ? order by id limit 1"_s,
                                        {pick(int(std::max<qint64>(1, largestId(u"销售记录"_s))))});
    if (sold.isEmpty())
        return std::nullopt;
    CustomerReturn::Request request{sold.first(), 1, Money::fromStored(sold.first().value(u"销售单价"_s)),
                                    m_operator, Clock::now()};
    Plan plan;
    plan.intent = {nextToken(), u"refund"_s, {}, {}, {}, {}};
    // Changes only the record in memory; the stored sale keeps its name. The check expects this
    // token in the name column of the refund's row.
    request.sale.setValue(u"姓名"_s, plan.intent.token);
    const QString card = request.sale.value(u"会员卡号"_s).toString();
    plan.intent.changes.append({Of::Stock, request.sale.value(u"商品id"_s).toString(), 1});
    // A sale without one of the soak's cards gives back stock only, as there are no points or
    // balance to follow.
    if (SoakShop::isCard(card)) {
        // The points follow the refunds of the sale stored so far (another counter may add one before
        // this booking; the soak's sales are many, so seldom).
        const QList<QSqlRecord> refunded =
            rows(u"select coalesce(sum(退还金额), 0) as 退还 from 退货记录 where 销售单号 = ? and 会员卡号 = ?"_s,
                 {request.sale.value(u"销售单号"_s), card});
        const Money before = refunded.isEmpty() ? Money() : Money::fromStored(refunded.first().value(0));
        // The points depend on what was refunded before as well as on this amount, hence the query
        // above. They are taken away, so the sign is negative.
        plan.intent.changes.append({Of::Points, card, -CustomerReturn::pointsBack(before, request.amount).value_or(0)});
        // Money returned in another way changes none of the totals the intent lists.
        if (CustomerReturn::refundWayOf(request.sale) == CustomerReturn::CardRefund)
            plan.intent.changes.append({Of::Balance, card, request.amount.stored()});
    }
    plan.intent.rows = {{u"退货记录"_s, u"姓名"_s, 1}};
    plan.book = keep<Booking::Done>([request](const QSqlDatabase &db, const QString &key) mutable {
        request.attemptKey = key;
        return CustomerReturn::write(db, request);
    });
    return plan;
}

std::optional<Plan> Counter::planTopUp()
{
    const Money amount = amountUpTo(100);
    TopUpBooking::TopUp topUp{anyCard(), u"soak"_s, amount, amount.toString(), nextToken(), m_operator,
                              Clock::now()};
    Plan plan;
    // The last flag says that the token is only the end of the stored note. One payment moves two
    // figures by the same amount: the card's balance and the income.
    plan.intent = {topUp.note, u"topup"_s, {{u"收入记录"_s, u"说明"_s, 1, true}},
                   {{Of::Balance, topUp.cardNumber, topUp.amount.stored()}, {Of::Income, {}, topUp.amount.stored()}},
                   {}, {}};
    // The result holds no order number, so none is extracted and the log gets 0.
    plan.book = keep<std::optional<Money>>([topUp](const QSqlDatabase &db, const QString &key) mutable {
        topUp.attemptKey = key;
        return TopUpBooking::book(db, topUp);
    });
    return plan;
}

std::optional<Plan> Counter::planRestock()
{
    const QList<QSqlRecord> goods = rows(u"select 商品id, 条形码 from 销售库 where 商品id >= ? order by 商品id limit 1"_s,
                                         {1 + pick(m_setup.goods)});
    if (goods.isEmpty())
        return std::nullopt;
    const qint64 goodsId = goods.first().value(0).toLongLong();
    StockIn::Purchase purchase;
    purchase.barcode = goods.first().value(1).toString();
    purchase.name = u"soak"_s;
    purchase.quantity = 1 + pick(5);
    purchase.note = nextToken();
    Plan plan;
    // Restocking is checked by its stock and its one purchase row; no expense is expected from it.
    plan.intent = {purchase.note, u"restock"_s, {{u"进货记录"_s, u"说明"_s, 1}},
                   {{Of::Stock, QString::number(goodsId), purchase.quantity}}, {}, {}};
    const QString op = m_operator;
    // The time is read at each try here, while rentals, returns and sales keep the moment of their
    // planning.
    plan.book = keep<Booking::Done>([goodsId, purchase, op](const QSqlDatabase &db, const QString &key) {
        return StockIn::restock(db, goodsId, purchase, op, Clock::now(), key);
    });
    return plan;
}

std::optional<Plan> Counter::planCashEntry(bool income)
{
    CashBooking::Entry entry;
    entry.table = income ? u"收入记录"_s : u"支出记录"_s;
    entry.item = u"杂项"_s;
    entry.amount = amountUpTo(50);
    entry.nameColumn = income ? u"会员姓名"_s : u"姓名"_s;
    entry.name = u"soak"_s;
    entry.note = nextToken();
    Plan plan;
    // The amount is positive for an expense too, because the check adds up income and expenses
    // separately.
    plan.intent = {entry.note, income ? u"charge"_s : u"expense"_s, {{entry.table, u"说明"_s, 1}},
                   {{income ? Of::Income : Of::Expense, {}, entry.amount.stored()}}, {}, {}};
    const QString op = m_operator;
    plan.book = keep<Booking::Done>([entry, op](const QSqlDatabase &db, const QString &key) {
        return CashBooking::enter(db, entry, op, Clock::now(), key);
    });
    return plan;
}

// A shop's day: mostly rentals, returns and sales, now and then the rest.
std::optional<Plan> Counter::planOf(int roll)
{
    // The bounds add up: of 100 rolls 30 are rentals, 25 returns, 20 sales, 5 refunds, 8 top-ups,
    // 5 restocks, 4 charges and 3 expenses. A new kind has to take its share from another, as
    // pick(100) ends at 99.
    if (roll < 30)
        return planRental();
    if (roll < 55)
        return planReturn();
    if (roll < 75)
        return planSale();
    if (roll < 80)
        return planCustomerReturn();
    if (roll < 88)
        return planTopUp();
    if (roll < 93)
        return planRestock();
    return planCashEntry(roll < 97);
}

void Counter::write(const QString &line)
{
    // One write per line, straight to the file: a kill loses nothing that was written.
    m_log.write(line.toUtf8());
    m_log.flush();
}

void Counter::book(Plan plan)
{
    // Has to come before the call below: a counter killed during the booking leaves this line
    // without an outcome, and the check then looks whether the rows arrived.
    write(SoakLog::intentLine(plan.intent));
    QElapsedTimer clock;
    clock.start();
    qint64 orderNumber = 0;
    const std::optional<Booking::Failure> failure = plan.book(&orderNumber);
    // Includes the waits and repeated tries of an unsettled booking, as they happen inside
    // plan.book.
    const double ms = clock.nsecsElapsed() / 1e6;
    if (failure) {
        write(SoakLog::failedLine(plan.intent.token, failure->text));
        // A lost server or a busy file: a shop assistant tries again a moment later, not at once.
        if (failure->kind == Booking::FailureKind::ConnectionLost || failure->kind == Booking::FailureKind::Busy)
            QThread::msleep(200);
    } else
        write(SoakLog::doneLine(plan.intent.token, orderNumber, ms, QDateTime::currentMSecsSinceEpoch()));
}

int Counter::run()
{
    // Opened before the shop is touched, for a booking without a log could not be checked.
    // Appending keeps the lines already in the file.
    if (!m_log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return 2;
    // The counter's prefix doubles as operator name, so its bookings can be told from those of
    // others.
    m_operator = m_setup.tokenPrefix;
    Session::begin(m_setup.ini);
    Session::readSettings();
    // The server may be restarting: the counter tries again, as a shop assistant would.
    while (!Session::open())
        QThread::msleep(500);
    Session::logIn(m_operator, {});
    // Set only after the login, so waiting for the server does not shorten the run. The time is
    // looked at between bookings, and one already begun is finished even if it runs over.
    const QDeadlineTimer end(m_setup.seconds * 1000);
    while (!end.hasExpired()) {
        // An empty plan is no error; the next roll follows at once.
        if (std::optional<Plan> plan = planOf(pick(100)))
            book(std::move(*plan));
    }
    Session::end();
    return 0;
}

} // namespace

int run(const Setup &setup)
{
    // The driver's warnings about a connection lost to a restart: every one of them is a failed
    // booking in the log already.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtFatalMsg || type == QtCriticalMsg)
            fprintf(stderr, "%s\n", qPrintable(message));
    });
    // The counter refers to the caller's setup, which stays alive for the length of this call.
    return Counter(setup).run();
}

} // namespace SoakCounter
