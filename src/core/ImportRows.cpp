/*
 * Turns the rows of a shop's table file into values ready to store, or into the reasons why a row
 * is refused. matchTitles() first maps each column of a kind to a title index, and check() then
 * takes the rows in file order with that map. checkedRow() sends each cell through parsed(), which
 * picks the reader for the column's type, and then checks the type name and the key. The keys of
 * accepted rows are carried from row to row in one hash, so the order of the rows decides which of
 * two equal keys is refused. Everything about a kind hangs on its entry in kindInfos().
 */
#include "ImportRows.h"

#include "platform/Clock.h"
#include "platform/Money.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace Import {

namespace {

using enum ValueType;

// The order here is the order of the match list and of CheckedRow::values, and checkedRow() takes
// the first value as the key. An alias must not stand under two columns of one list, since
// matchTitles() does not mark a title as used and would fill both from it.
const QList<Column> MemberColumns = {
    {u"会员卡号"_s, Text, true, {u"卡号"_s, u"会员号"_s}},
    {u"会员姓名"_s, Text, true, {u"姓名"_s}},
    {u"会员类型"_s, Text, true, {u"类型"_s}},
    {u"会员性别"_s, Sex, false, {u"性别"_s}},
    {u"证件号码"_s, Text, false, {u"身份证号"_s, u"身份证"_s}},
    {u"联系方式"_s, Text, false, {u"电话"_s, u"手机"_s, u"联系电话"_s}},
    {u"单位部门"_s, Text, false, {u"单位"_s, u"部门"_s}},
    {u"住址"_s, Text, false, {u"地址"_s}},
    {u"备注"_s, Text, false, {}},
    {u"卡内金额"_s, Money, false, {u"余额"_s}},
    {u"会员积分"_s, Integer, false, {u"积分"_s}},
    {u"登记日期"_s, Date, false, {u"入会日期"_s}},
    {u"有效期"_s, Date, false, {u"到期日期"_s}},
    {u"状态"_s, Status, false, {}},
};

const QList<Column> RentalColumns = {
    {u"条形码"_s, Text, true, {u"条码"_s}},
    {u"商品名称"_s, Text, true, {u"名称"_s, u"书名"_s, u"片名"_s}},
    {u"商品类型"_s, Text, true, {u"类型"_s}},
    {u"定价"_s, Money, true, {u"价格"_s}},
    {u"作者"_s, Text, false, {}},
    {u"存放位置"_s, Text, false, {u"位置"_s}},
    {u"出版社"_s, Text, false, {}},
    {u"供应商"_s, Text, false, {}},
    {u"简介"_s, Text, false, {}},
    {u"介质"_s, Text, false, {}},
    {u"登记日期"_s, Date, false, {}},
};

// Type and price may be missing here, unlike in the rental list: an empty price is stored as zero,
// and the type is not looked up among the shop's types.
const QList<Column> SalesColumns = {
    {u"条形码"_s, Text, true, {u"条码"_s}},
    {u"商品名称"_s, Text, true, {u"名称"_s, u"书名"_s, u"片名"_s}},
    {u"商品类型"_s, Text, false, {u"类型"_s}},
    {u"定价"_s, Money, false, {u"价格"_s, u"售价"_s}},
    {u"库存"_s, Integer, false, {u"数量"_s, u"库存数量"_s}},
    {u"存放位置"_s, Text, false, {u"位置"_s}},
    {u"出版社"_s, Text, false, {}},
    {u"作者"_s, Text, false, {}},
    {u"介质"_s, Text, false, {}},
    {u"简介"_s, Text, false, {}},
};

// What each kind of list is: its name, its word on the command line, its table, its columns, and the
// column whose value must name a type the shop has (none for sales goods).
struct KindInfo
{
    Kind kind;
    QString name;
    QString word;
    QString table;
    const QList<Column> *columns;
    QString typeColumn;
};

// Built at the first call and kept; the entries hold only the addresses of the column lists above,
// not copies.
const QList<KindInfo> &kindInfos()
{
    static const QList<KindInfo> infos = {
        {Kind::Members, u"会员"_s, u"members"_s, u"会员库"_s, &MemberColumns, u"会员类型"_s},
        {Kind::RentalGoods, u"出租商品"_s, u"rental"_s, u"出租库"_s, &RentalColumns, u"商品类型"_s},
        {Kind::SalesGoods, u"销售商品"_s, u"sales"_s, u"销售库"_s, &SalesColumns, {}},
    };
    return infos;
}

const KindInfo &infoOf(Kind kind)
{
    // The result is dereferenced without a test for the end, so every Kind must have its entry in
    // kindInfos().
    return *std::find_if(kindInfos().cbegin(), kindInfos().cend(), [kind](const KindInfo &k) { return k.kind == kind; });
}

QString comparable(const QString &title)
{
    // simplified() turns tabs and line breaks into single blanks, which are then removed: a title
    // broken over two lines in its cell, "会员" above "卡号", still equals 会员卡号.
    return title.simplified().remove(u' ').toLower();
}

// A whole number of days since the workbook epoch, as spreadsheets store dates.
std::optional<QDate> serialDay(const QString &text)
{
    bool ok = false;
    const double days = text.toDouble(&ok);
    // Day 1 is 1899-12-31 and day 2958465 is 9999-12-31, counted from the base date below; numbers
    // outside that range are no dates.
    if (!ok || days < 1 || days > 2958465)
        return std::nullopt;
    // The cast drops the fraction, which holds the time of day: 45356.75 counts as 45356 and gives
    // 2024-03-05.
    return QDate(1899, 12, 30).addDays(qint64(days));
}

std::optional<QDate> writtenDate(const QString &text)
{
    // Takes 2024-3-5 as well as 2024年3月5日, with the closing 日 optional.
    static const QRegularExpression parts(u"^(\\d{4})[-/.年](\\d{1,2})[-/.月](\\d{1,2})日?$"_s);
    static const QRegularExpression compact(u"^(\\d{4})(\\d{2})(\\d{2})$"_s);
    QRegularExpressionMatch m = parts.match(text);
    if (!m.hasMatch())
        m = compact.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // The patterns check only the shape; a day such as 2024-02-30 matches and is turned away by
    // isValid().
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// The outcome for one cell: an empty refusal means that the value can be stored.
struct Parsed
{
    QVariant value;
    QString refusal;
};

// An amount as a spreadsheet may show it: with a currency sign, and commas only where they plainly
// group thousands (1,234.50). "12,5" could be twelve and a half: it is refused, not guessed.
Parsed moneyValue(const QString &text)
{
    static const QRegularExpression grouped(u"^\\d{1,3}(,\\d{3})+(\\.\\d*)?$"_s);
    // The sign goes before the trimming, so that "¥ 12" leaves "12" and not " 12".
    const QString plain = QString(text).remove(u'¥').remove(u'￥').trimmed();
    if (plain.contains(u',') && !grouped.match(plain).hasMatch())
        return {{}, u"不是金额"_s};
    // Commas are dropped only now that the grouping has been checked: 1,234.50 is parsed as
    // 1234.50. The leading :: is needed because "using enum" makes plain Money the ValueType here,
    // not the class.
    const std::optional<::Money> money = ::Money::parse(QString(plain).remove(u','));
    if (!money)
        return {{}, u"不是金额"_s};
    if (*money < ::Money())
        return {{}, u"不能是负数"_s};
    return {money->toVariant(), {}};
}

Parsed integerValue(const QString &text)
{
    bool ok = false;
    // Only the form is checked: "-3" passes, while "3.0", "1,000" and a number beyond 64 bits are
    // refused.
    const qlonglong number = text.toLongLong(&ok);
    if (!ok)
        return {{}, u"不是整数"_s};
    return {number, {}};
}

// The text must equal one of the words exactly; the refusal lists them all, as in "只能是 男 或 女".
Parsed wordValue(const QString &text, const QStringList &words)
{
    if (!words.contains(text))
        return {{}, u"只能是 "_s + words.join(u" 或 "_s)};
    return {text, {}};
}

QVariant defaultOf(const Column &column, const QDate &today)
{
    switch (column.type) {
    case Text:
        return QString(u""_s);
    case Money:
        return ::Money().toVariant();
    case Integer:
        return qlonglong(0);
    case Date:
        // A card without an expiry date is given the year 2500, so it does not run out on the day
        // of the import; the other dates take that day.
        return Clock::midnight(column.name == u"有效期"_s ? QDate(2500, 1, 1) : today);
    case Sex:
        return u"男"_s;
    case Status:
        return u"正常"_s;
    }
    return {};
}

// The first control character of the text (a line break or a tab aside: a memo may hold several
// lines), or nothing. A NUL would cut the value short or stop the whole write.
std::optional<QChar> controlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control && c != u'\n' && c != u'\r' && c != u'\t')
            return c;
    }
    return std::nullopt;
}

// The walk-in customer's card number stands for no member in every card column.
bool isWalkInCard(const QString &text)
{
    return text.trimmed().compare(u"散客"_s, Qt::CaseInsensitive) == 0;
}

Parsed parsed(const Column &column, const QString &text, const QDate &today)
{
    // The character itself is not shown but its code, in four hex digits: a bell character reads
    // U+0007.
    if (const auto c = controlCharacter(text))
        return {{}, u"含有控制字符 U+%1"_s.arg(int(c->unicode()), 4, 16, QChar(u'0')).toUpper()};
    // A missing required value still gets its default beside the refusal, so the row keeps one
    // value per column.
    if (text.isEmpty())
        return {defaultOf(column, today), column.required ? u"缺少必填项"_s : QString()};
    switch (column.type) {
    case Text:
        return {text, {}};
    case Money:
        return moneyValue(text);
    case Integer:
        return integerValue(text);
    case Date:
        if (const auto date = dateOf(text))
            return {Clock::midnight(*date), {}};
        return {{}, u"不是日期"_s};
    case Sex:
        return wordValue(text, {u"男"_s, u"女"_s});
    case Status:
        return wordValue(text, {u"正常"_s, u"停用"_s});
    }
    return {};
}

// Why the type a row names cannot be given (empty when it can): the shop has no such type, or it is
// the walk-in customer's, which no member can have.
QString typeRefusal(Kind kind, const QString &column, const QString &type, const Known &known)
{
    // Asked before the lookup, so that the walk-in type is refused for a member even when the
    // shop's types include it.
    if (kind == Kind::Members && type == u"散客"_s)
        return column + u" 散客 是散客（没有卡的顾客）的类型，不能给会员"_s;
    if (!known.types.contains(type))
        return column + u" 不存在: "_s + type;
    return {};
}

// Checks one row; the keys of the rows accepted so far (with their lines) grow by its key.
CheckedRow checkedRow(Kind kind, const TableFile::Row &row, int line, const QList<int> &match, const Known &known,
                      const QDate &today, QHash<QString, int> *keysSeen)
{
    const QList<Column> &columns = columnsOf(kind);
    CheckedRow checked;
    checked.line = line;
    QStringList refusals;
    for (int c = 0; c < columns.size(); ++c) {
        // A column that no title matched (-1) acts as an empty cell in every row: an optional one
        // takes its default, a required one refuses the row.
        const QString text = match[c] >= 0 ? row.value(match[c]).trimmed() : QString();
        const Parsed p = parsed(columns[c], text, today);
        // Appended before the refusal is looked at, so that values[i] belongs to columns[i] in
        // refused rows too.
        checked.values.append(p.value);
        // The offending text is quoted unless it is empty or holds a control character. The type
        // is looked up only when the cell itself was accepted, so one cell gives one reason at
        // most.
        if (!p.refusal.isEmpty())
            refusals.append(columns[c].name + u' ' + p.refusal
                            + (text.isEmpty() || controlCharacter(text) ? QString() : u": "_s + text));
        else if (columns[c].name == infoOf(kind).typeColumn)
            refusals.append(typeRefusal(kind, columns[c].name, text, known));
    }
    // typeRefusal() adds an empty string for a type that is fine; left in, it would put a stray
    // "；" into the joined text.
    refusals.removeAll(QString());
    // A key refused for a control character has no value and comes out empty here, so the tests
    // for keys in use and repeated keys pass it over.
    const QString key = checked.values[0].toString();
    if (kind == Kind::Members && isWalkInCard(key))
        refusals.append(columns[0].name + u" 散客 是散客（没有卡的顾客）的卡号，不能给会员"_s);
    else if (!key.isEmpty() && known.keys.contains(key))
        refusals.append(columns[0].name + u' ' + key + u" 已经存在"_s);
    else if (!key.isEmpty() && keysSeen->contains(key))
        refusals.append(columns[0].name + u' ' + key + u" 与第 "_s + QString::number(keysSeen->value(key))
                        + u" 行重复"_s);
    checked.refusal = refusals.join(u"；"_s);
    if (checked.accepted())
        keysSeen->insert(key, line);
    return checked;
}

} // namespace

const QList<Kind> &kinds()
{
    static const QList<Kind> all = [] {
        QList<Kind> kinds;
        for (const KindInfo &k : kindInfos())
            kinds.append(k.kind);
        return kinds;
    }();
    return all;
}

QString kindName(Kind kind)
{
    return infoOf(kind).name;
}

std::optional<Kind> kindOfWord(const QString &word)
{
    for (const KindInfo &k : kindInfos()) {
        if (k.word == word)
            return k.kind;
    }
    return std::nullopt;
}

QString tableOf(Kind kind)
{
    return infoOf(kind).table;
}

const QList<Column> &columnsOf(Kind kind)
{
    return *infoOf(kind).columns;
}

QList<int> matchTitles(Kind kind, const QStringList &titles)
{
    QList<int> match;
    for (const Column &column : columnsOf(kind)) {
        int found = -1;
        // The column's own name is tried before its aliases, and the leftmost equal title wins.
        // With the titles 名称 and 商品名称, the column 商品名称 takes index 1, although its alias stands at
        // index 0.
        for (const QString &name : QStringList{column.name} + column.aliases) {
            for (int t = 0; t < titles.size() && found < 0; ++t) {
                if (comparable(titles[t]) == comparable(name))
                    found = t;
            }
        }
        match.append(found);
    }
    return match;
}

QList<CheckedRow> check(Kind kind, const QList<TableFile::Row> &rows, const QList<int> &lines,
                        const QList<int> &match, const Known &known, const QDate &today)
{
    QList<CheckedRow> checked;
    checked.reserve(rows.size());
    QHash<QString, int> keysSeen;
    for (int r = 0; r < rows.size(); ++r)
        checked.append(checkedRow(kind, rows[r], lines.value(r, r + 2), match, known, today, &keysSeen));
    return checked;
}

std::optional<QDate> dateOf(const QString &text)
{
    const QString day = text.trimmed().section(u' ', 0, 0).section(u'T', 0, 0);
    // Written dates go first; a day number such as 45356 fits neither pattern and falls through to
    // serialDay().
    if (const auto date = writtenDate(day))
        return date;
    return serialDay(day);
}

} // namespace Import
