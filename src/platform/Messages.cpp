/*
 * Builds and shows the program's message boxes and questions. The public functions differ only in
 * the kind and text they pass to show(), which either calls the installed handler or runs a box
 * from makeBox() and waits for the answer. The handler and the default caption are shared by the
 * whole program and stay in force until they are set again.
 */
#include "Messages.h"

#include "DatabaseError.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

using namespace Qt::StringLiterals;

namespace {

Messages::Handler &handler()
{
    // A local static is constructed on first use, so it is ready however early a caller sets or
    // reads it.
    static Messages::Handler h;
    return h;
}

QString &defaultCaption()
{
    static QString caption;
    return caption;
}

QString captionOr(const QString &caption)
{
    if (!caption.isEmpty())
        return caption;
    return defaultCaption().isEmpty() ? QApplication::applicationName() : defaultCaption();
}

QMessageBox::Icon iconOf(Messages::Kind kind)
{
    switch (kind) {
    case Messages::Kind::Information: return QMessageBox::Information;
    case Messages::Kind::Warning: return QMessageBox::Warning;
    case Messages::Kind::Error: return QMessageBox::Critical;
    case Messages::Kind::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// The window manager cuts a caption wider than the box; a short text makes a narrow box. An empty
// row as wide as the caption and the title bar's buttons keeps the box at least that wide.
void fitCaption(QMessageBox &box)
{
    constexpr int TitleBarButtons = 120;
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    // A quarter is added to the measured width because the title bar may use another font than the
    // box. A caption measuring 200 pixels asks for 200 * 5 / 4 + 120 = 370.
    const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) * 5 / 4 + TitleBarButtons;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0,
                  1, grid->columnCount());
}

bool show(QWidget *parent, Messages::Kind kind, const QString &text, const QString &caption)
{
    // The handler gets the caption as the caller gave it, so it is empty where a box would fall
    // back to the default one.
    if (handler())
        return handler()({kind, text, caption});
    const std::unique_ptr<QMessageBox> box = Messages::makeBox(parent, kind, text, caption);
    const int answer = box->exec();
    // Closing a question without choosing Yes counts as No; the other kinds have no answer to give
    // and return true.
    return kind != Messages::Kind::Question || answer == QMessageBox::Yes;
}

} // namespace

namespace Messages {

void inform(QWidget *parent, const QString &text, const QString &caption)
{
    show(parent, Kind::Information, text, caption);
}

void warn(QWidget *parent, const QString &text, const QString &caption)
{
    show(parent, Kind::Warning, text, caption);
}

void error(QWidget *parent, const QString &text, const QString &caption)
{
    show(parent, Kind::Error, text, caption);
}

void tell(QWidget *parent, Kind kind, const QString &text)
{
    // tell() returns nothing, so the answer to a question would be lost here.
    Q_ASSERT(kind != Kind::Question);
    show(parent, kind, text, {});
}

void tellWhyNot(QWidget *parent, bool isNotice, const QString &text)
{
    show(parent, isNotice ? Kind::Information : Kind::Error, text, {});
}

void databaseError(QWidget *parent, const QSqlError &error)
{
    show(parent, Kind::Error, DatabaseError::describe(error), {});
}

bool ask(QWidget *parent, const QString &text, const QString &caption)
{
    return show(parent, Kind::Question, text, caption);
}

void setDefaultCaption(const QString &caption)
{
    defaultCaption() = caption;
}

std::unique_ptr<QMessageBox> makeBox(QWidget *parent, Kind kind, const QString &text, const QString &caption)
{
    const bool question = kind == Kind::Question;
    auto box = std::make_unique<QMessageBox>(iconOf(kind), captionOr(caption), text,
                                             question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                                             parent);
    // No is the default of a question, so a stray Enter confirms nothing.
    box->setDefaultButton(question ? QMessageBox::No : QMessageBox::Ok);
    // This must follow the constructor above, which sets the title that is measured.
    fitCaption(*box);
    return box;
}

void setHandler(Handler h)
{
    // An empty handler brings the real boxes back.
    handler() = std::move(h);
}

} // namespace Messages
