/*
 * Takes a table file from the operator's choice to one write into the shop's database. Reading a
 * file or changing the kind rebuilds the drop-downs that tie the file's columns to the table's;
 * that rebuild, or a change in one drop-down, checks the rows again and redraws preview, totals
 * and button. m_table holds the file as read, m_checked the verdicts on its rows in the same
 * order, and m_matchBoxes the drop-downs in the order of Import::columnsOf(). The three must stay
 * in step, so a change to one has to end in recheck(). The write takes m_checked as it stands.
 */
#include "DataImportUt.h"

#include "bookings/ImportBooking.h"
#include "core/Installation.h"
#include "core/Session.h"
#include "platform/Clock.h"
#include "platform/FileChoice.h"
#include "platform/Messages.h"
#include "platform/PasswordHash.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Entry 0 of each drop-down, which shifts the file's columns by one: box index 0 is no column,
// index 1 is file column 0.
const QString NotImported = u"（不导入）"_s;
const QColor RefusedRow(255, 220, 220);

int acceptedCount(const QList<Import::CheckedRow> &rows)
{
    return int(std::count_if(rows.cbegin(), rows.cend(), [](const Import::CheckedRow &r) { return r.accepted(); }));
}

// The flags leave out Qt::ItemIsEditable, so a cell can be selected but not changed; the import
// reads m_checked, not the cells.
QTableWidgetItem *previewItem(const QString &text, bool refused)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (refused)
        item->setBackground(RefusedRow);
    return item;
}

} // namespace

TDataImportFm::TDataImportFm(QWidget *parent)
    : QDialog(parent)
{
    // Qt deletes the window once it is closed, so it must be created with new and not used after
    // closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"数据导入"_s);
    buildUi();
    // Needs the widgets of buildUi(). With no file read yet it lists the table's columns, leaves
    // the preview empty and keeps 导入 disabled.
    rebuildMatch();
}

void TDataImportFm::buildUi()
{
    m_kind = new QComboBox(this);
    // Added in the order of Import::kinds(), because kind() and setKind() translate between index
    // and kind by position.
    for (Import::Kind k : Import::kinds())
        m_kind->addItem(Import::kindName(k));
    auto *choose = new QPushButton(u"选择文件..."_s, this);
    m_file = new QLabel(u"未选择文件"_s, this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(u"导入:"_s, this));
    top->addWidget(m_kind);
    top->addWidget(choose);
    top->addWidget(m_file, 1);

    m_preview = new QTableWidget(this);
    m_preview->verticalHeader()->hide();
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(buildMatchGroup());
    split->addWidget(m_preview);
    split->setStretchFactor(1, 1);

    m_summary = new QLabel(this);
    m_import = new QPushButton(u"导入"_s, this);
    auto *quit = new QPushButton(u"退出"_s, this);
    // Push buttons in a QDialog are auto-default; without this, Enter could press one of them, 导入
    // included.
    for (QPushButton *b : {choose, m_import, quit})
        b->setAutoDefault(false);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_summary, 1);
    bottom->addWidget(m_import);
    bottom->addWidget(quit);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);
    layout->addLayout(bottom);
    resize(1000, 600);

    // Connected after the items are in: the first addItem() moves the index from -1 to 0, and
    // rebuildMatch() would then run before m_match exists.
    connect(m_kind, &QComboBox::currentIndexChanged, this, &TDataImportFm::rebuildMatch);
    connect(choose, &QPushButton::clicked, this, &TDataImportFm::chooseFile);
    connect(m_import, &QPushButton::clicked, this, &TDataImportFm::DaoRu);
    connect(quit, &QPushButton::clicked, this, &QDialog::close);
}

QWidget *TDataImportFm::buildMatchGroup()
{
    m_match = new QTableWidget(0, 2, this);
    m_match->setHorizontalHeaderLabels({u"数据表的列"_s, u"文件中的列"_s});
    m_match->verticalHeader()->hide();
    m_match->horizontalHeader()->setStretchLastSection(true);
    m_match->setMinimumWidth(280);
    return m_match;
}

Import::Kind TDataImportFm::kind() const
{
    return Import::kinds()[m_kind->currentIndex()];
}

// The kind must be one of Import::kinds(). A real change of index runs rebuildMatch() through the
// signal; setting the kind already chosen keeps the operator's matches.
void TDataImportFm::setKind(Import::Kind kind)
{
    m_kind->setCurrentIndex(int(Import::kinds().indexOf(kind)));
}

// Looks up the plain column name, without the " *" shown for a required one, and gives nullptr for
// an unknown name. The pointer holds until the next rebuildMatch(), which puts new boxes into the
// cells.
QComboBox *TDataImportFm::matchBox(const QString &column) const
{
    const QList<Import::Column> &columns = Import::columnsOf(kind());
    for (int c = 0; c < columns.size(); ++c) {
        if (columns[c].name == column)
            return m_matchBoxes[c];
    }
    return nullptr;
}

void TDataImportFm::chooseFile()
{
    const QString file = chooseFileToOpen(this, u"选择要导入的文件"_s, u"表格文件 (*.csv *.txt *.xlsx);;所有文件 (*)"_s);
    if (!file.isEmpty())
        openFile(file);
}

bool TDataImportFm::openFile(const QString &file)
{
    QString error;
    const std::optional<TableFile::Table> table = TableFile::read(file, &error);
    if (!table) {
        Messages::warn(this, error);
        return false;
    }
    // Stored after a successful read, so a file that cannot be read leaves the earlier table, its
    // name and its preview in place. The name later goes into the stamp of the import.
    m_fileName = file;
    m_table = *table;
    m_file->setText(QFileInfo(file).fileName() + u"  ("_s + m_table.format + u"，"_s
                    + QString::number(m_table.rows.size()) + u" 行)"_s);
    rebuildMatch();
    return true;
}

// One drop-down per column of the table, set to the file's column its title matches.
void TDataImportFm::rebuildMatch()
{
    const QList<Import::Column> &columns = Import::columnsOf(kind());
    const QList<int> match = Import::matchTitles(kind(), m_table.titles);
    // The old boxes are deleted as their cells get new ones, so their pointers are dropped first.
    m_matchBoxes.clear();
    m_match->setRowCount(int(columns.size()));
    for (int c = 0; c < columns.size(); ++c) {
        auto *name = new QTableWidgetItem(columns[c].name + (columns[c].required ? u" *"_s : QString()));
        name->setFlags(Qt::ItemIsEnabled);
        QFont font = name->font();
        font.setBold(columns[c].required);
        name->setFont(font);
        m_match->setItem(c, 0, name);
        auto *box = new QComboBox(m_match);
        box->addItem(NotImported);
        box->addItems(m_table.titles);
        // Shifted past the 不导入 entry: file column 2 is box index 3, and -1 selects index 0. It is
        // set before the connect below, so filling the boxes does not check the rows once per
        // column; recheck() runs once after the loop.
        box->setCurrentIndex(match[c] + 1);
        connect(box, &QComboBox::currentIndexChanged, this, &TDataImportFm::recheck);
        m_match->setCellWidget(c, 1, box);
        m_matchBoxes.append(box);
    }
    recheck();
}

// Undoes the shift of rebuildMatch(): box index 3 gives file column 2, index 0 gives -1. Position
// c in the list belongs to column c of the table.
QList<int> TDataImportFm::chosenMatch() const
{
    QList<int> match;
    for (const QComboBox *box : m_matchBoxes)
        match.append(box->currentIndex() - 1);
    return match;
}

void TDataImportFm::recheck()
{
    // Emptied first, so when the shop's data cannot be read no old verdicts remain: the preview is
    // empty and 导入 is disabled. Without rows the database is not asked.
    m_checked.clear();
    if (!m_table.rows.isEmpty()) {
        const Booking::Result<Import::Known> known = ImportBooking::known(Session::db(), kind());
        if (!known.ok())
            Messages::error(this, known.failure().text);
        else
            m_checked = Import::check(kind(), m_table.rows, m_table.lines, chosenMatch(), known.value(),
                                      Clock::now().date());
    }
    fillPreview();
}

void TDataImportFm::fillPreview()
{
    const QList<Import::Column> &columns = Import::columnsOf(kind());
    const QList<int> match = chosenMatch();
    // The reason first, where it is seen without scrolling.
    QStringList titles{u"行"_s, u"说明"_s};
    for (const Import::Column &column : columns)
        titles.append(column.name);
    // Limits the drawing, not the check: of 1000 rows 200 are shown, while the summary and the
    // import count 1000.
    const int shown = int(qMin<qsizetype>(m_checked.size(), PreviewRows));
    // clear() also removes the header texts, so the labels are set again, after the column count
    // they need.
    m_preview->clear();
    m_preview->setColumnCount(int(titles.size()));
    m_preview->setHorizontalHeaderLabels(titles);
    m_preview->setRowCount(shown);
    for (int r = 0; r < shown; ++r) {
        const Import::CheckedRow &row = m_checked[r];
        const bool refused = !row.accepted();
        m_preview->setItem(r, 0, previewItem(QString::number(row.line), refused));
        m_preview->setItem(r, 1, previewItem(row.refusal, refused));
        // Columns 0 and 1 hold line and reason, hence c + 2. Row r of m_table must be row r of
        // m_checked. value() gives an empty text for -1 and for a row shorter than the titles.
        for (int c = 0; c < columns.size(); ++c)
            m_preview->setItem(r, c + 2, previewItem(m_table.rows[r].value(match[c]).trimmed(), refused));
    }
    m_preview->resizeColumnsToContents();
    m_summary->setText(summary());
    m_import->setEnabled(acceptedCount(m_checked) > 0);
}

// Ten rows of which seven are accepted read as 10 in total, 7 to import, 3 refused.
QString TDataImportFm::summary() const
{
    const int accepted = acceptedCount(m_checked);
    return u"共 "_s + QString::number(m_checked.size()) + u" 行：可导入 "_s + QString::number(accepted)
           + u" 行，拒绝 "_s + QString::number(m_checked.size() - accepted) + u" 行。"_s;
}

void TDataImportFm::DaoRu()
{
    // Counted again here because DaoRu() is public and can be called while the button is disabled.
    const int accepted = acceptedCount(m_checked);
    if (accepted == 0) {
        Messages::inform(this, u"没有可导入的行!"_s);
        return;
    }
    if (!Messages::ask(this, summary() + u"\n确定导入吗?"_s, u"数据导入"_s))
        return;
    ImportBooking::Stamp stamp{Session::operatorName(), Clock::now(), {}, m_fileName};
    // The hash of the initial password is made once per import and carried in the stamp; for goods
    // the field stays empty.
    if (kind() == Import::Kind::Members)
        stamp.memberPasswordHash = PasswordHash::hash(Installation::read(Session::settings()).initialMemberPassword);
    // Receives the refused rows too. The closing message uses the counts returned by the write,
    // not those of the preview.
    const Booking::Result<ImportBooking::Counts> written = ImportBooking::write(Session::db(), kind(), m_checked, stamp);
    if (!written.ok()) {
        if (Booking::isNotice(written.failure()))
            Messages::warn(this, written.failure().text);
        else
            Messages::error(this, written.failure().text);
        // Checks against the shop's data as it is now, so the preview shows what a further try
        // would do.
        recheck();
        return;
    }
    Messages::inform(this, u"导入完成: 导入 "_s + QString::number(written.value().written) + u" 行，拒绝 "_s
                               + QString::number(written.value().refused) + u" 行。"_s);
    // The rows just written are in the shop now: a second 导入 would refuse them all.
    recheck();
}
