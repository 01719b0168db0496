#pragma once

#include <QString>
#include <functional>
#include <memory>

class QMessageBox;
class QSqlError;
class QWidget;

// Every message box and Yes/No question of the program goes through here, so that tests can
// record what was said and answer the questions.
namespace Messages {

enum class Kind { Information, Warning, Error, Question };

struct Shown
{
    Kind kind;
    QString text;
    QString caption;
};

void inform(QWidget *parent, const QString &text, const QString &caption = {});
void warn(QWidget *parent, const QString &text, const QString &caption = {});
void error(QWidget *parent, const QString &text, const QString &caption = {});
// A box of the kind the caller found fitting (Information, Warning or Error).
void tell(QWidget *parent, Kind kind, const QString &text);
// Why something was not done: a notice where the program's own rules said no, an error otherwise.
void tellWhyNot(QWidget *parent, bool isNotice, const QString &text);
// A failed statement, told as DatabaseError::describe tells it: never the database's English alone.
void databaseError(QWidget *parent, const QSqlError &error);
// A Yes/No question; true only for Yes.
bool ask(QWidget *parent, const QString &text, const QString &caption = {});

// The caption of boxes that name none (the program's title); by default the application's name.
void setDefaultCaption(const QString &caption);
// The box as it is shown: wide enough that its caption is never cut.
std::unique_ptr<QMessageBox> makeBox(QWidget *parent, Kind kind, const QString &text, const QString &caption);

// Test hook: while set, boxes are not shown; the handler sees each one and, for questions, answers.
using Handler = std::function<bool(const Shown &)>;
void setHandler(Handler handler);

} // namespace Messages
