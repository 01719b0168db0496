/*
 * Holds one description of the tables, columns and indexes and turns it into SQL for either
 * engine, the server or the data file. create() runs the whole set in one transaction and adds the
 * first rows. The functions for a single table, column or index draw on the same description, so a
 * piece made alone matches the one in a new database. The column types also serve to find values
 * that are not numbers, both as a condition and as the filter of some indexes.
 */
#include "Schema.h"

#include "core/SchemaUpgrade.h"
#include "platform/SqlLike.h"
#include "platform/Transaction.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

using Schema::Column;
using Schema::Table;
using Schema::Type;

// A Key column carries "primary key" in its type text, so a table that has one leaves primaryKey
// empty. Naming a primary key as well would declare two, which both engines refuse.
Column key(const char16_t *n) { return {QString::fromUtf16(n), Type::Key}; }
Column text(const char16_t *n) { return {QString::fromUtf16(n), Type::Text}; }
Column memo(const char16_t *n) { return {QString::fromUtf16(n), Type::Memo}; }
Column integer(const char16_t *n) { return {QString::fromUtf16(n), Type::Integer}; }
Column money(const char16_t *n) { return {QString::fromUtf16(n), Type::Money}; }
Column factor(const char16_t *n) { return {QString::fromUtf16(n), Type::Factor}; }
Column moment(const char16_t *n) { return {QString::fromUtf16(n), Type::DateTime}; }
Column flag(const char16_t *n) { return {QString::fromUtf16(n), Type::Boolean}; }
Column picture(const char16_t *n) { return {QString::fromUtf16(n), Type::Picture}; }

// These names become the flag columns of 管理员, and insertFreshRows() grants them all to the first
// administrator. A name added here reaches new databases through create(); an existing one needs
// statements like those of undoReturnRightUpgrade().
const QStringList Permissions = {
    u"管理员权限设置"_s, u"会员类型"_s, u"系统信息"_s, u"商品类型"_s, u"清理数据"_s,
    u"收入状况统计"_s, u"管理员日志"_s, u"供应商信息"_s, u"供应商货款管理"_s, u"销售库库存修改"_s,
    u"会员库查看"_s, u"会员库修改"_s, u"会员库删除"_s, u"销售库查看"_s, u"销售库修改"_s,
    u"销售库删除"_s, u"出租库查看"_s, u"出租库修改"_s, u"出租库删除"_s, u"销售出租互转"_s,
    u"修改会员卡内金额"_s, u"顾客退货"_s, u"销售时修改价格"_s, u"出租时修改押金"_s, u"归还时修改租金"_s,
    u"撤销归还"_s,
};

Table nameList(const char16_t *name)
{
    return {QString::fromUtf16(name), {text(u"名称")}, {}, {u"名称"_s}};
}

// The order of the list matters twice: the tables are created in it, and typeOfColumn() takes the
// first table that has the name.
QList<Table> buildTables()
{
    // The flags follow the two fixed columns in the order of Permissions, and the loop must run
    // before the list below copies admins.
    Table admins{u"管理员"_s, {text(u"AdminName"), text(u"pwd")}, {}, {u"AdminName"_s}};
    for (const QString &p : Permissions)
        admins.columns.append({p, Type::Boolean});

    return {
        admins,
        {u"管理员日志"_s, {key(u"id"), text(u"事件"), moment(u"日期"), text(u"管理员"), text(u"说明")}},
        {u"系统信息"_s, {text(u"出租单号"), text(u"销售单号")}},
        {u"出租库"_s,
         {text(u"条形码"), text(u"商品名称"), text(u"商品类型"), text(u"py"), money(u"定价"),
          text(u"作者"), text(u"存放位置"), text(u"出版社"), text(u"供应商"), memo(u"简介"),
          text(u"状态"), integer(u"借出次数"), moment(u"登记日期"), text(u"登记人"), text(u"介质"),
          picture(u"pic")},
         u"条形码"_s},
        {u"销售库"_s,
         {key(u"商品id"), text(u"条形码"), text(u"商品名称"), text(u"py"), text(u"商品类型"),
          money(u"定价"), integer(u"库存"), text(u"存放位置"), text(u"出版社"), text(u"作者"),
          text(u"介质"), memo(u"简介"), text(u"状态"), text(u"主演/导演")}},
        {u"出租记录"_s,
         {key(u"id"), text(u"出租单号"), text(u"条形码"), text(u"商品名称"), text(u"py"),
          text(u"会员卡号"), text(u"会员姓名"), moment(u"出租日期"), money(u"押金"), money(u"每日租金"),
          text(u"出租经手人"), text(u"已还"), moment(u"应还日期"), moment(u"归还日期"), integer(u"天数"),
          money(u"实收租金"), text(u"归还经手人"), text(u"支付方式"), text(u"归还说明")}},
        {u"销售记录"_s,
         {key(u"id"), text(u"销售单号"), integer(u"商品id"), text(u"条形码"), text(u"商品名称"),
          money(u"定价"), money(u"销售单价"), integer(u"数量"), factor(u"折扣"), money(u"合计"),
          text(u"会员卡号"), text(u"姓名"), moment(u"日期"), text(u"支付方式"), text(u"管理员")}},
        {u"进货记录"_s,
         {key(u"id"), text(u"条形码"), text(u"商品名称"), text(u"商品类型"), money(u"定价"),
          money(u"进货单价"), integer(u"进货数量"), factor(u"折扣"), money(u"总金额"), moment(u"进货日期"),
          text(u"供应商"), text(u"管理员"), text(u"说明")}},
        {u"退货记录"_s,
         {key(u"id"), integer(u"销售记录id"), text(u"销售单号"), text(u"条形码"), text(u"商品名称"),
          integer(u"商品id"), integer(u"数量"), money(u"退还金额"), moment(u"日期"), text(u"会员卡号"),
          text(u"姓名"), text(u"管理员"), text(u"退还方式")}},
        {u"会员库"_s,
         {text(u"会员卡号"), text(u"会员姓名"), text(u"会员类型"), text(u"会员性别"), money(u"卡内金额"),
          integer(u"会员积分"), moment(u"登记日期"), text(u"登记人"), moment(u"有效期"), text(u"状态"),
          text(u"证件号码"), text(u"联系方式"), text(u"住址"), text(u"单位部门"), text(u"密码"),
          memo(u"备注"), picture(u"相片"), moment(u"出生日期")},
         {}, {u"会员卡号"_s}},
        {u"会员类型"_s,
         {text(u"名称"), integer(u"可借数量"), factor(u"折扣"), money(u"开户费"), flag(u"有效期限制"),
          flag(u"归还时租金卡内扣除"), flag(u"免押金"), flag(u"免租金")},
         {}, {u"名称"_s}},
        // 租期: whole days a rental of that type may last; empty when it has no due date.
        {u"商品类型"_s, {text(u"名称"), money(u"每日租金"), money(u"押金"), integer(u"租期")}, {}, {u"名称"_s}},
        {u"收入记录"_s,
         {key(u"id"), text(u"项目"), money(u"金额"), moment(u"日期"), text(u"会员卡号"),
          text(u"会员姓名"), text(u"管理员"), text(u"说明"), text(u"支付方式")}},
        {u"支出记录"_s,
         {key(u"id"), text(u"项目"), money(u"金额"), moment(u"日期"), text(u"姓名"), text(u"管理员"),
          text(u"说明")}},
        {u"收支类型"_s, {text(u"名称"), text(u"类型")}, {}, {u"名称"_s}},
        {u"供应商"_s,
         {text(u"名称"), text(u"联系人"), text(u"联系方式"), text(u"地址"), money(u"所欠货款")},
         {}, {u"名称"_s}},
        nameList(u"存放位置"),
        nameList(u"介质"),
        nameList(u"出版社"),
        nameList(u"单位部门"),
        // The key of every attempt at a booking, written with it: an attempt is booked once however
        // often it is tried. 类别 作废 marks an attempt found not booked after its answer was lost.
        {u"记账标识"_s, {text(u"标识"), text(u"类别"), text(u"单号"), moment(u"日期"), text(u"管理员")},
         u"标识"_s, {}, true},
        // The ways of payment the shop takes besides 现金支付 and 卡内扣除, which are always there.
        {u"支付方式"_s, {text(u"名称")}, {}, {u"名称"_s}, true},
    };
}

// One index in a form that suits both engines; createIndexStatement() turns it into SQL.
struct Index
{
    const char16_t *name;
    const char16_t *table;
    // Names are separated by a comma and one blank, exactly as indexKeys() splits them; with
    // another separator the folding would take in more than the first column.
    const char16_t *columns;
    // Searches compare the first column without regard to letter case: the index holds it folded.
    bool foldedFirst = false;
    // Only the rows that hold no number where a number belongs (noNumberCondition), on the data file:
    // empty while the data adds up, so 数据检查 finds those rows without reading every row. A step
    // that adds a number column to such a table makes its index again (else it goes unused).
    bool rowsWithoutNumbers = false;
};

// Where the desks and lists look rows up.
const Index Indexes[] = {
    {u"ix_销售库_条形码", u"销售库", u"条形码"},
    {u"ix_出租记录_条形码", u"出租记录", u"条形码, 已还"},
    {u"ix_出租记录_会员卡号", u"出租记录", u"会员卡号, 已还"},
    // The order number with its moment: 数据检查 tells two orders under one number from the index alone.
    {u"ix_出租记录_出租单号", u"出租记录", u"出租单号, 出租日期"},
    {u"ix_出租记录_出租日期", u"出租记录", u"出租日期"},
    // The rental records open on the rows still out: a few among years of returned ones.
    {u"ix_出租记录_已还", u"出租记录", u"已还"},
    {u"ix_销售记录_销售单号", u"销售记录", u"销售单号, 日期"},
    {u"ix_销售记录_日期", u"销售记录", u"日期"},
    {u"ix_进货记录_进货日期", u"进货记录", u"进货日期"},
    {u"ix_退货记录_日期", u"退货记录", u"日期"},
    {u"ix_收入记录_日期", u"收入记录", u"日期"},
    {u"ix_支出记录_日期", u"支出记录", u"日期"},
    // Card look-ups, barcode scans and the record windows' boxes, letter case aside.
    {u"ix_会员库_会员卡号_ci", u"会员库", u"会员卡号", true},
    {u"ix_销售库_条形码_ci", u"销售库", u"条形码", true},
    {u"ix_出租记录_条形码_ci", u"出租记录", u"条形码, 已还", true},
    {u"ix_出租记录_会员卡号_ci", u"出租记录", u"会员卡号", true},
    {u"ix_出租记录_出租单号_ci", u"出租记录", u"出租单号", true},
    {u"ix_销售记录_条形码_ci", u"销售记录", u"条形码", true},
    {u"ix_销售记录_销售单号_ci", u"销售记录", u"销售单号", true},
    // What a sale line took back so far.
    {u"ix_退货记录_销售记录id", u"退货记录", u"销售记录id"},
    {u"ix_出租记录_非数字", u"出租记录", u"id", false, true},
    {u"ix_销售记录_非数字", u"销售记录", u"id", false, true},
    {u"ix_收入记录_非数字", u"收入记录", u"id", false, true},
};

// For 条形码, 已还 with foldedFirst, 条形码 is wrapped in the folding expression and 已还 stays plain. The
// expression comes from SqlLike because an engine uses such an index only for a comparison written
// with the same expression.
QString indexKeys(const Index &ix, Connection::Engine engine)
{
    QStringList keys = QString::fromUtf16(ix.columns).split(u", "_s);
    if (ix.foldedFirst)
        keys.first() = SqlLike::folded(keys.first(), engine);
    return keys.join(u", "_s);
}

QString columnType(Type type, Connection::Engine engine)
{
    const bool pg = engine == Connection::Engine::Postgres;
    switch (type) {
    // Whole numbers are 64-bit and texts unlimited on both engines, so what one stores the other does too.
    case Type::Key: return pg ? u"bigserial primary key"_s : u"integer primary key autoincrement"_s;
    case Type::Text: return u"text"_s;
    case Type::Memo: return u"text"_s;
    case Type::Integer: return pg ? u"bigint"_s : u"integer"_s;
    case Type::Money: return u"bigint"_s;   // ten-thousandths, exact on both engines
    case Type::Factor: return pg ? u"double precision"_s : u"real"_s;
    case Type::DateTime: return pg ? u"timestamp(0)"_s : u"datetime"_s;
    // The default lets a row be inserted without naming its flags, as the 散客 type below is, and
    // lets a flag be added to a table that already has rows despite the not null.
    case Type::Boolean: return pg ? u"boolean not null default false"_s : u"boolean not null default 0"_s;
    case Type::Picture: return pg ? u"bytea"_s : u"blob"_s;
    }
    return {};
}

// Only column definitions pass through here. Table names, unique columns and index columns go into
// the SQL as they stand, so a name with a slash cannot be used there.
QString quotedName(const QString &name)
{
    // Names with characters outside plain identifiers (主演/导演) need quotes on both engines.
    return name.contains(u'/') ? u'"' + name + u'"' : name;
}

// The table 介质 comes out as: create table 介质 (名称 text, unique (名称)).
QString createTable(const Table &t, Connection::Engine engine)
{
    QStringList parts;
    for (const Column &c : t.columns) {
        QString part = Schema::columnDefinition(c, engine);
        if (c.name == t.primaryKey)
            part += u" primary key"_s;
        parts.append(part);
    }
    // Each name gets a constraint of its own; two names here would both have to be unique, not
    // just their combination.
    for (const QString &u : t.uniqueColumns)
        parts.append(u"unique ("_s + u + u')');
    return u"create table "_s + t.name + u" ("_s + parts.join(u", "_s) + u')';
}

// Stops at the first statement that fails. Those before it have already run, so undoing them is up
// to the caller's transaction.
bool execAll(QSqlDatabase &db, const QStringList &statements, QString *error)
{
    QSqlQuery q(db);
    for (const QString &s : statements) {
        if (!q.exec(s)) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

// Puts in what a new shop needs to log in and start: an administrator with all rights, the order
// number counters, and one row in each of several name lists.
bool insertFreshRows(QSqlDatabase &db, const Schema::FreshRows &rows, QString *error)
{
    QStringList adminColumns{u"AdminName"_s, u"pwd"_s};
    adminColumns += Permissions;
    QSqlQuery q(db);
    // The placeholders are counted from the column list: two fixed columns and 26 permissions make
    // 28. A new permission therefore needs no change here.
    q.prepare(u"insert into 管理员 ("_s + adminColumns.join(u", "_s) + u") values ("_s
              + QStringList(adminColumns.size(), u"?"_s).join(u", "_s) + u')');
    q.addBindValue(u"超级管理员"_s);
    // The hash is stored as handed over; making it from a password is the caller's work.
    q.addBindValue(rows.adminPasswordHash);
    for (qsizetype i = 0; i < Permissions.size(); ++i)
        q.addBindValue(true);
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    // Money is in ten-thousandths, so the daily rent of 10000 for 普通 is 1.0000. The discount of 1
    // for 散客 is full price, and its unnamed flags take their default of false.
    return execAll(db,
                   {u"insert into 系统信息 (出租单号, 销售单号) values ('0', '0')"_s,
                    u"insert into 会员类型 (名称, 可借数量, 折扣, 开户费) values ('散客', 999, 1, 0)"_s,
                    u"insert into 商品类型 (名称, 每日租金, 押金) values ('普通', 10000, 0)"_s,
                    u"insert into 存放位置 (名称) values ('默认位置')"_s,
                    u"insert into 介质 (名称) values ('图书')"_s},
                   error);
}

} // namespace

namespace Schema {

// The list is built at the first call and lives to the end of the run, so pointers from table()
// and column() stay valid. The first call must come after static initialisation, because
// buildTables() reads Permissions.
const QList<Table> &tables()
{
    static const QList<Table> all = buildTables();
    return all;
}

const Table *table(const QString &name)
{
    for (const Table &t : tables()) {
        if (t.name == name)
            return &t;
    }
    return nullptr;
}

// The name must be one in tables(): the assertion is compiled out of release builds, and the
// pointer is used right after it.
QString createTableStatement(const QString &tableName, Connection::Engine engine)
{
    const Table *t = table(tableName);
    Q_ASSERT(t);
    return createTable(*t, engine);
}

const QStringList &permissionColumns()
{
    return Permissions;
}

// For callers that know a column's name but not its table. The first match in the order of
// tables() decides, so an earlier table wins where two give one name different types. A name found
// nowhere, such as that of a computed column, counts as text.
Type typeOfColumn(const QString &columnName)
{
    for (const Table &t : tables()) {
        for (const Column &c : t.columns) {
            if (c.name.compare(columnName, Qt::CaseInsensitive) == 0)
                return c.type;
        }
    }
    return Type::Text;
}

bool isMoneyColumn(const QString &columnName)
{
    return typeOfColumn(columnName) == Type::Money;
}

// The two statements must run in this order. The new column starts as false for everyone, then
// takes the value of 管理员权限设置, so whoever may set permissions also gets the right to undo a return.
QStringList undoReturnRightUpgrade(Connection::Engine engine)
{
    return {u"alter table 管理员 add column 撤销归还 "_s + columnType(Type::Boolean, engine),
            u"update 管理员 set 撤销归还 = 管理员权限设置"_s};
}

// Tables come before the indexes that refer to them. The latest version is written at the end
// because these tables already have the newest shape.
QStringList createStatements(Connection::Engine engine)
{
    QStringList out;
    for (const Table &t : tables())
        out.append(createTable(t, engine));
    for (const Index &ix : Indexes) {
        // Some indexes are for the data file alone and come back as an empty text for the server;
        // that must not be run as a statement.
        const QString statement = createIndexStatement(QString::fromUtf16(ix.name), engine);
        if (!statement.isEmpty())
            out.append(statement);
    }
    out += SchemaUpgrade::versionStatements(engine, SchemaUpgrade::latestVersion());
    return out;
}

// The primary key named by a table's primaryKey is not part of this text; createTable() adds it. A
// Key column does bring its own.
QString columnDefinition(const Column &column, Connection::Engine engine)
{
    return quotedName(column.name) + u' ' + columnType(column.type, engine);
}

// Here the letter case must match, unlike in typeOfColumn(). The result is null when the table or
// the column is unknown.
const Column *column(const QString &tableName, const QString &columnName)
{
    const Table *t = table(tableName);
    if (!t)
        return nullptr;
    for (const Column &c : t->columns) {
        if (c.name == columnName)
            return &c;
    }
    return nullptr;
}

QString createIndexStatement(const QString &indexName, Connection::Engine engine)
{
    for (const Index &ix : Indexes) {
        if (indexName != QStringView(ix.name))
            continue;
        const QString tableName = QString::fromUtf16(ix.table);
        // With "if not exists" the statement can be repeated without harm, but an index already
        // there under this name keeps its old columns and condition. To change one, it must be
        // dropped first.
        const QString statement = u"create index if not exists "_s + indexName + u" on "_s + tableName + u" ("_s
                                  + indexKeys(ix, engine) + u')';
        if (!ix.rowsWithoutNumbers)
            return statement;
        // An empty text means there is nothing to create on this engine; an unknown index name
        // gives the same result.
        if (engine != Connection::Engine::Embedded)
            return {};
        // For ix_收入记录_非数字 the condition is (金额 > 9223372036854775807), as 金额 is that table's one
        // number column. The data file's engine uses such an index only when a query's own
        // condition implies this one, so both should come from noNumberCondition().
        return statement + u" where "_s + noNumberCondition(*table(tableName), engine);
    }
    return {};
}

// Lists the columns that must hold numbers, each with a condition that is true for a bad value.
// Amounts are listed for the data file only, since the server's column types refuse text. Order
// numbers are text columns on both engines and are checked on both.
QList<NumberColumn> numberColumns(const Table &table, Connection::Engine engine)
{
    static const QHash<QString, QStringList> orderNumbers = {
        {u"系统信息"_s, {u"出租单号"_s, u"销售单号"_s}},
        {u"出租记录"_s, {u"出租单号"_s}},
        {u"销售记录"_s, {u"销售单号"_s}},
        {u"退货记录"_s, {u"销售单号"_s}},
    };
    QList<NumberColumn> numbers;
    for (const Column &c : table.columns) {
        const bool amount = c.type == Type::Money || c.type == Type::Integer || c.type == Type::Factor;
        // The data file can keep text in a number column, and there text compares greater than any
        // number. Comparing with the largest 64-bit integer therefore finds a stored abc but
        // passes 250. An empty amount gives null and is not counted as bad.
        if (engine == Connection::Engine::Embedded && amount)
            numbers.append({c.name, c.type, c.name + u" > 9223372036854775807"_s});
    }
    // A missing order number does count as bad. It needs its own test, because isWholeNumber()
    // gives null for null, and "not null" is null again. Tables outside the hash yield an empty
    // list and add nothing.
    for (const QString &name : orderNumbers.value(table.name))
        numbers.append({name, Type::Text, name + u" is null or not "_s + isWholeNumber(name)});
    return numbers;
}

// The brackets keep each column's condition whole when they are joined, as some contain an "or"
// themselves. A table without number columns gives an empty text, which cannot stand after a
// where.
QString noNumberCondition(const Table &table, Connection::Engine engine)
{
    QStringList any;
    for (const NumberColumn &c : numberColumns(table, engine))
        any.append(u'(' + c.isBad + u')');
    return any.join(u" or "_s);
}

// Strips digits from the left and looks at what remains: 0123 leaves nothing and passes, 12a
// leaves a, and -5 stays whole because the sign stops the stripping. An empty text would also
// leave nothing, so it is ruled out first.
QString isWholeNumber(const QString &column)
{
    return u"("_s + column + u" <> '' and ltrim("_s + column + u", '0123456789') = '')"_s;
}

QStringList identifyingTables()
{
    return {u"管理员"_s, u"系统信息"_s};
}

// One of the two tables is enough, so a database that holds just part of the set is not taken for
// an empty one.
bool hasTables(const QSqlDatabase &db)
{
    const QStringList existing = db.tables();
    return existing.contains(u"管理员"_s) || existing.contains(u"出租库"_s);
}

bool create(QSqlDatabase &db, const FreshRows &rows, QString *error)
{
    // Tested before anything is written: the create table statements have no "if not exists" and
    // would fail with the engine's own message.
    if (hasTables(db)) {
        if (error)
            *error = u"数据库中已经有数据表，不能重新创建。"_s;
        return false;
    }
    // Both engines allow create table inside a transaction, so tables, indexes, version and first
    // rows are committed together. A return before the commit leaves none of them committed.
    Transaction transaction(db);
    if (!transaction.isOpen()) {
        if (error)
            *error = transaction.error();
        return false;
    }
    // The rows go in after the statements, as they need the tables; when a statement fails, the
    // inserts are not tried and error keeps the first message.
    if (!execAll(db, createStatements(Connection::engineOf(db)), error) || !insertFreshRows(db, rows, error))
        return false;
    if (!transaction.commit()) {
        if (error)
            *error = transaction.error();
        return false;
    }
    return true;
}

} // namespace Schema

