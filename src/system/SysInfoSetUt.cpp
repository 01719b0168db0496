/*
 * Edits three shop texts and one switch. The constructor fills the text fields from what the
 * session holds and the switch from the settings; save() writes all four to the settings and
 * closes the dialog only when every write succeeded.
 */
#include "SysInfoSetUt.h"

#include "core/Session.h"
#include "platform/Messages.h"
#include "platform/WindowKeys.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A pasted text may carry line breaks; in the settings file each would start a line, and so a key, of
// its own.
QString oneLine(const QString &text)
{
    QString line = text;
    // The pair is replaced first so that a Windows line break becomes one space, not two: "A\r\nB"
    // gives "A B".
    line.replace(u"\r\n"_s, u" "_s).replace(u'\r', u' ').replace(u'\n', u' ');
    return line.trimmed();
}

} // namespace

TSysInfoSetFM::TSysInfoSetFM(QWidget *parent)
    : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    buildUi();
    const Session::ShopTexts &shop = Session::shop();
    m_softName->setText(shop.softName);
    m_tel->setText(shop.tel);
    m_addr->setText(shop.addr);
    // A missing key reads as "0", and only an exact "1" ticks the box.
    m_returnPrompt->setChecked(Session::settings().value(u"part2"_s, u"HyGuiHuanShiTiShi"_s, u"0"_s) == u"1"_s);
}

void TSysInfoSetFM::buildUi()
{
    setWindowTitle(u"系统信息设置"_s);
    auto *texts = new QGroupBox(this);
    m_softName = new QLineEdit(texts);
    m_tel = new QLineEdit(texts);
    m_addr = new QLineEdit(texts);
    m_softName->setObjectName(u"软件标题名"_s);
    m_tel->setObjectName(u"联系方式"_s);
    m_addr->setObjectName(u"地址"_s);
    auto *form = new QFormLayout(texts);
    form->addRow(u"软件标题名"_s, m_softName);
    form->addRow(u"联系方式"_s, m_tel);
    form->addRow(u"地址"_s, m_addr);

    auto *switches = new QGroupBox(this);
    m_returnPrompt = new QCheckBox(u"会员归还时弹出提示"_s, switches);
    (new QVBoxLayout(switches))->addWidget(m_returnPrompt);

    auto *saveButton = new QPushButton(u"保存"_s, this);
    auto *closeButton = new QPushButton(u"关闭"_s, this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(closeButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(texts);
    layout->addWidget(switches);
    layout->addLayout(buttons);
    // Comes after the layout is filled, because the height is taken from what the layout needs.
    resize(420, sizeHint().height());

    connect(saveButton, &QPushButton::clicked, this, &TSysInfoSetFM::save);
    connect(closeButton, &QPushButton::clicked, this, &TSysInfoSetFM::close);
    WindowKeys::apply(this, {.main = saveButton, .cancel = closeButton});
}

void TSysInfoSetFM::save()
{
    IniFile &ini = Session::settings();
    // The chain stops at the first write that fails, so lastError() below still speaks of that one
    // and no later write is tried.
    const bool written = ini.setValue(u"part1"_s, u"SoftName"_s, oneLine(m_softName->text()))
        && ini.setValue(u"part1"_s, u"Tel"_s, oneLine(m_tel->text()))
        && ini.setValue(u"part1"_s, u"Addr"_s, oneLine(m_addr->text()))
        && ini.setValue(u"part2"_s, u"HyGuiHuanShiTiShi"_s, m_returnPrompt->isChecked() ? u"1"_s : u"0"_s);
    if (!written) {
        Messages::error(this, ini.lastError());
        // The dialog stays open with what was typed, so the user can try again.
        return;
    }
    Messages::inform(this, u"修改成功,重启软件后生效!"_s);
    close();
}
