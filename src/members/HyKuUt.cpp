/*
 * Runs the member list window, with its search, reports, export and the ways into adding, editing
 * and deleting. showAll and find each give the grid a new query built on the same select, and the
 * grid then supplies the rows for the reports and the export. The add and edit windows report a
 * stored card by signal; showMember refreshes the grid and selects that card. As the rows may not
 * be there at once, the selection waits for the grid's ready signal when needed.
 */
#include "HyKuUt.h"

#include "HyAddUt.h"
#include "HyEditUt.h"
#include "core/Session.h"
#include "platform/BandReport.h"
#include "platform/DataGrid.h"
#include "platform/DmUt.h"
#include "platform/Messages.h"
#include "platform/Modal.h"
#include "platform/SqlLike.h"
#include "platform/WindowKeys.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

// Every column of 会员库 but the password hash, which no list, report or export shows.
const QString MemberSelect =
    u"select 会员卡号, 会员姓名, 会员类型, 会员性别, 卡内金额, 会员积分, 登记日期, 登记人, 有效期, 状态, "
    "证件号码, 联系方式, 住址, 单位部门, 备注, 相片, 出生日期 from 会员库"_s;

// The columns the search may look in: the field selector offers exactly these.
const QStringList SearchFields = {u"会员卡号"_s, u"会员姓名"_s, u"联系方式"_s, u"住址"_s};

// The field comes first and the caption second, so 会员性别 is headed 性别. The report layout below has
// them the other way round. The select reads more columns than are listed here.
QList<DataGridColumn> memberListColumns()
{
    using Kind = DataGridColumn::Kind;
    return {{u"会员卡号"_s, u"会员卡号"_s, Kind::Text},   {u"会员姓名"_s, u"会员姓名"_s, Kind::Text},
            {u"会员类型"_s, u"会员类型"_s, Kind::Text},   {u"会员性别"_s, u"性别"_s, Kind::Text},
            {u"卡内金额"_s, u"卡内金额"_s, Kind::Money},  {u"会员积分"_s, u"会员积分"_s, Kind::Number},
            {u"登记日期"_s, u"登记日期"_s, Kind::Date},   {u"证件号码"_s, u"证件号码"_s, Kind::Text},
            {u"联系方式"_s, u"联系方式"_s, Kind::Text},   {u"住址"_s, u"住址"_s, Kind::Text},
            {u"状态"_s, u"状态"_s, Kind::Text}};
}

// The member list report: caption and field of each column.
const QList<std::pair<QString, QString>> ReportLayout = {
    {u"会员卡号"_s, u"会员卡号"_s}, {u"会员姓名"_s, u"会员姓名"_s}, {u"性别"_s, u"会员性别"_s},
    {u"会员类型"_s, u"会员类型"_s}, {u"卡内金额"_s, u"卡内金额"_s}, {u"积分"_s, u"会员积分"_s},
    {u"状态"_s, u"状态"_s},         {u"联系方式"_s, u"联系方式"_s}};

} // namespace

THyKuFm::THyKuFm(QWidget *parent)
    : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    buildUi();
    // Needs the grid, so it must follow buildUi.
    showAll();
}

void THyKuFm::buildUi()
{
    setWindowTitle(u"会员资料"_s);
    m_toolBar = new QToolBar(this);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const QList<std::pair<QString, void (THyKuFm::*)()>> tools = {
        {u"添加"_s, &THyKuFm::addMember},       {u"修改"_s, &THyKuFm::editMember},
        {u"删除"_s, &THyKuFm::deleteMember},    {u"显示全部"_s, &THyKuFm::showAll},
        {u"EXCEL"_s, &THyKuFm::exportToExcel},  {u"打印"_s, &THyKuFm::print},
        {u"打印条码"_s, &THyKuFm::printLabels}};
    for (const auto &[caption, handler] : tools)
        connect(m_toolBar->addAction(caption), &QAction::triggered, this, handler);
    m_toolBar->addSeparator();
    // Connected apart from the table above because close returns bool and does not fit its handler
    // type.
    connect(m_toolBar->addAction(u"退出"_s), &QAction::triggered, this, &THyKuFm::close);

    m_searchBar = buildSearchBar();
    // The grid and both bars are in no layout; resizeEvent gives them their places.
    m_grid = new DataGrid(Session::db(), this);
    m_grid->setColumns(memberListColumns());
    m_grid->setKeyField(u"会员卡号"_s);
    // The footer counts the cards and adds up the balances.
    m_grid->setFooter({{u"会员卡号"_s, DataGridQuery::Aggregate::Count},
                       {u"卡内金额"_s, DataGridQuery::Aggregate::Sum}});
    resize(900, 560);
}

QWidget *THyKuFm::buildSearchBar()
{
    auto *bar = new QWidget(this);
    m_field = new QComboBox(bar);
    m_field->addItems(SearchFields);
    m_field->setCurrentText(u"会员姓名"_s);
    m_text = new QLineEdit(bar);
    m_text->setObjectName(u"查找内容"_s);
    auto *findButton = new QPushButton(u"查找"_s, bar);
    connect(findButton, &QPushButton::clicked, this, &THyKuFm::find);
    WindowKeys::apply(this, {.main = findButton, .boxes = {m_field, m_text}});
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(m_field);
    layout->addWidget(m_text, 1);
    layout->addWidget(findButton);
    return bar;
}

// The grid fills the window below the tool bar and the search bar.
void THyKuFm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // top is the height already used. With bars of 30 and 36 in a window 560 high, the grid starts
    // at 66 and gets 494; in one 50 high the sum would be -16 and is raised to 0.
    int top = m_toolBar->sizeHint().height();
    m_toolBar->setGeometry(0, 0, width(), top);
    m_searchBar->setGeometry(0, top, width(), m_searchBar->sizeHint().height());
    top += m_searchBar->sizeHint().height();
    m_grid->setGeometry(0, top, width(), qMax(height() - top, 0));
}

void THyKuFm::find()
{
    // A column name cannot be bound, so it is taken from the fixed list by index and not from free
    // text. With nothing selected the index is -1 and the name column is used.
    const QString field = SearchFields.value(m_field->currentIndex(), u"会员姓名"_s);
    // The field goes into the SQL text, while the trimmed search text is passed separately as a
    // value to bind.
    m_grid->setQuery(MemberSelect + u" where "_s + SqlLike::filledCondition(field, Session::db()),
                     {SqlLike::contains(m_text->text().trimmed())});
}

void THyKuFm::showAll()
{
    // The plain select has no condition, so this also ends an earlier search.
    m_grid->setQuery(MemberSelect);
}

void THyKuFm::addMember()
{
    // A reference to a shared pointer that becomes null when the window deletes itself on closing.
    // While the window lives it is shown again, and since the signal is connected only on
    // creation, one save does not call showMember twice.
    QPointer<THyAddFm> &window = Modal::reference<THyAddFm>();
    if (!window) {
        window = new THyAddFm(this);
        connect(window, &THyAddFm::registered, this, &THyKuFm::showMember);
    }
    Modal::showModal(window);
}

void THyKuFm::editMember()
{
    if (!Session::can(u"会员库修改"_s)) {
        Messages::inform(this, u"没有权限!"_s);
        return;
    }
    const QSqlRecord member = m_grid->currentRecord();
    // No current row, so there is nothing to edit.
    if (member.isEmpty())
        return;
    QPointer<THyEditFm> &window = Modal::reference<THyEditFm>();
    if (!window) {
        // The card is handed over on creation alone; a window that is still open keeps the member
        // it was opened for.
        window = new THyEditFm(this, member.value(u"会员卡号"_s).toString());
        connect(window, &THyEditFm::saved, this, &THyKuFm::showMember);
    }
    Modal::showModal(window);
}

void THyKuFm::deleteMember()
{
    if (!Session::can(u"会员库删除"_s)) {
        Messages::inform(this, u"没有权限!"_s);
        return;
    }
    const QSqlRecord member = m_grid->currentRecord();
    if (member.isEmpty())
        return;
    // The question shows the member's name, but the delete goes by card number, so others with the
    // same name are not touched.
    if (!Messages::ask(this, u"您是否要删除\" "_s + member.value(u"会员姓名"_s).toString() + u"\""_s))
        return;
    QSqlQuery q(Session::db());
    q.prepare(u"delete from 会员库 where 会员卡号 = ?"_s);
    q.addBindValue(member.value(u"会员卡号"_s));
    if (!q.exec()) {
        Messages::inform(this, u"系统出错"_s, u"提示"_s);
        return;
    }
    Messages::inform(this, u"删除成功"_s, u"提示"_s);
    // Reached after a successful delete only; on an error the list stays as it was.
    m_grid->refresh();
}

void THyKuFm::exportToExcel()
{
    // The export takes the stored values, while the printed list takes them as shown in the grid;
    // the field numbers run from the first to the last.
    const auto rows = m_grid->shownRows(DataGridRows::Form::Stored);
    TDmFm::instance()->ExportToExcel(*rows, 0, rows->fieldCount() - 1, this);
}

void THyKuFm::print()
{
    const auto rows = m_grid->shownRows(DataGridRows::Form::Shown);
    QList<ReportColumn> columns;
    // Positions are looked up by field name, so reordering the select does not shift the report's
    // columns.
    for (const auto &[caption, field] : ReportLayout)
        columns.append({caption, rows->fieldIndex(field)});
    BandReport(columns).preview(*rows, this);
}

void THyKuFm::printLabels()
{
    const auto rows = m_grid->shownRows(DataGridRows::Form::Stored);
    // Each label is made from two fields, the member's name and the card number.
    BandReport::labels(rows->fieldIndex(u"会员姓名"_s), rows->fieldIndex(u"会员卡号"_s)).preview(*rows, this);
}

void THyKuFm::showMember(const QString &card)
{
    // Refreshed first, so that the walk in selectWhenReady meets the new or changed row.
    m_grid->refresh();
    selectWhenReady(card);
}

// The member's place in the list as it is now sorted and filtered, found by walking the shown rows
// up to it; a member the search or a filter leaves out is not selected.
void THyKuFm::selectWhenReady(const QString &card)
{
    // Copies the card number, because the lambda may run after this method has returned and the
    // caller's string is gone.
    auto select = [this, card] {
        const auto rows = m_grid->shownRows(DataGridRows::Form::Stored);
        const int cardField = rows->fieldIndex(u"会员卡号"_s);
        int row = 0;
        bool found = false;
        // Each miss raises row by one and a hit stops the walk: for a card in the third row, row
        // goes 0, 1, 2 and stays at 2. Without a hit, row ends as the number of rows walked, so
        // found must be tested too.
        rows->forEachRow([&](const QVariantList &values) {
            found = values.value(cardField).toString() == card;
            row += found ? 0 : 1;
            return !found;
        });
        // The index is also held against the grid's own row count, so a row the grid does not have
        // is not made current.
        if (found && row < m_grid->rowCount()) {
            m_grid->setCurrentRow(row);
            m_grid->view()->scrollTo(m_grid->view()->currentIndex());
        }
    };
    // Rows already there are searched at once; waiting for the signal could then leave the card
    // unselected.
    if (m_grid->isReady()) {
        select();
        return;
    }
    // Once: the context object goes with the first answer.
    auto *once = new QObject(this);
    connect(m_grid, &DataGrid::ready, once, [once, select] {
        // Deferred, because the running lambda belongs to the connection that ends with this
        // object. As a child of the window the object also goes if the window closes first, and
        // the lambda then does not run.
        once->deleteLater();
        select();
    });
}
