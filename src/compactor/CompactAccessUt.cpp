/*
 * Asks for a database file and its password and hands both to squeezo::compactAccess. The
 * constructor builds the window once; each show empties the path but leaves the password as it is.
 * The path can be typed or chosen in a file dialog, and 压缩 passes on whatever the two boxes hold
 * at that moment.
 */
#include "CompactAccessUt.h"

#include "CompactRoutine.h"
#include "OpenFileDialog.h"
#include "platform/ShopFolder.h"
#include "platform/WindowKeys.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TCompactAccessFm::TCompactAccessFm(const QString &defaultPassword, QWidget *parent)
    : QDialog(parent)
{
    buildUi(defaultPassword);
}

void TCompactAccessFm::showEvent(QShowEvent *event)
{
    // Cleared before the base class handles the event, so a file from an earlier showing does not
    // have to be removed by hand.
    m_path->clear();
    QDialog::showEvent(event);
}

void TCompactAccessFm::buildUi(const QString &defaultPassword)
{
    setWindowTitle(u"CompactAccessFm"_s);
    setFont(QFont(u"宋体"_s, 9));

    // Widgets are made in the order of the window, which is also the order of the Tab key.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"选择要压缩的文件"_s, this));
    layout->addLayout(buildFileRow());
    layout->addWidget(new QLabel(u"密码"_s, this));
    // Starts with the password given to the constructor, which the user may overwrite.
    m_password = new QLineEdit(defaultPassword, this);
    m_password->setObjectName(u"password"_s);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setStyleSheet(u"lineedit-password-character: 42;"_s); // '*'
    m_password->setFixedWidth(160);
    layout->addWidget(m_password);
    layout->addSpacing(8);
    layout->addLayout(buildButtonRow());
    // Ties the window to the size its contents ask for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Makes the path box and its button. The row is created without a parent and must be added to the
// window's layout, which then owns it.
QLayout *TCompactAccessFm::buildFileRow()
{
    m_path = new QLineEdit(this);
    m_path->setObjectName(u"path"_s);
    m_path->setFixedWidth(380);
    auto *choose = new QPushButton(u"选择"_s, this);
    connect(choose, &QPushButton::clicked, this, &TCompactAccessFm::chooseFile);

    auto *row = new QHBoxLayout;
    row->addWidget(m_path);
    row->addWidget(choose);
    return row;
}

// Like the file row, the returned layout belongs to nobody until buildUi adds it. The buttons
// themselves are children of the window from the start.
QLayout *TCompactAccessFm::buildButtonRow()
{
    auto *compact = new QPushButton(u"压缩"_s, this);
    auto *exit = new QPushButton(u"退出"_s, this);
    connect(compact, &QPushButton::clicked, this, &TCompactAccessFm::compact);
    connect(exit, &QPushButton::clicked, this, &TCompactAccessFm::reject);
    // 压缩 is registered as the main button and 退出 as the one for cancelling.
    WindowKeys::apply(this, {.main = compact, .cancel = exit});

    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(compact);
    row->addSpacing(24);
    row->addWidget(exit);
    row->addStretch();
    return row;
}

void TCompactAccessFm::chooseFile()
{
    // An empty result means that no file was chosen; the path already in the box is then kept.
    const QString chosen = squeezo::OpenFileDialog::choose(this, ShopFolder::ofThisProgram(), u"*.mdb (*.mdb)"_s);
    if (!chosen.isEmpty())
        m_path->setText(chosen);
}

// The routine shows its own "成功!" or "失败!"; the window needs nothing more from it.
void TCompactAccessFm::compact()
{
    // Both texts are passed on exactly as typed, without trimming or a check for an empty path.
    squeezo::compactAccess(m_path->text(), m_password->text());
}
