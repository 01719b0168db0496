/*
 * Takes a counted stock and hands it to the save function given by the caller. The dialog stores
 * nothing itself and closes as accepted only when that function reports success.
 */
#include "SaleStockModifyUt.h"

#include "platform/Messages.h"
#include "platform/NumberEdit.h"
#include "platform/WindowKeys.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TSaleStockModifyFm::TSaleStockModifyFm(QWidget *parent, const QVariant &stock, Save save)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_save(std::move(save))
{
    setAttribute(Qt::WA_DeleteOnClose);
    buildUi();
    // An unknown stock shows as an empty box, not as 0, so a count has to be typed before 确定 goes
    // through.
    m_stock->setText(stock.isNull() ? QString() : QString::number(stock.toLongLong()));
}

void TSaleStockModifyFm::buildUi()
{
    setWindowTitle(u"销售库存修改"_s);
    m_stock = new NumberEdit(NumberEdit::Kind::Whole, this);
    m_stock->setObjectName(u"库存"_s);
    m_stock->installEventFilter(this);
    auto *ok = new QPushButton(u"确定"_s, this);
    auto *cancel = new QPushButton(u"取消"_s, this);
    WindowKeys::apply(this, {.main = ok, .cancel = cancel});
    connect(ok, &QPushButton::clicked, this, &TSaleStockModifyFm::QueDing);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(u"库存:"_s, this));
    row->addWidget(m_stock);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
}

// A click into the stock box selects its whole text, so the new count simply replaces it.
bool TSaleStockModifyFm::eventFilter(QObject *watched, QEvent *event)
{
    // The selection waits for the next turn of the event loop, because the box handles the press
    // after this filter and would place the cursor, undoing it. With m_stock as context the call
    // is dropped if the box is gone by then.
    if (watched == m_stock && event->type() == QEvent::MouseButtonPress)
        QTimer::singleShot(0, m_stock, &QLineEdit::selectAll);
    return QDialog::eventFilter(watched, event);
}

void TSaleStockModifyFm::QueDing()
{
    bool whole = false;
    // An empty text and a number too large for 64 bits both fail here; a typed 0 is a valid count.
    const qint64 stock = m_stock->text().toLongLong(&whole);
    if (!whole) {
        Messages::inform(this, u"填写数量!"_s);
        return;
    }
    // On false the dialog stays open with the count still in the box, so the operator can try
    // again or cancel.
    if (m_save(stock))
        accept();
}
