// The compaction window, used as a person uses it: typing, choosing a file, pressing the buttons.
#include "CompactAccessUt.h"
#include "MessageRecorder.h"
#include "OpenFileDialog.h"
#include "SampleDataFile.h"
#include "platform/ShopFolder.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Both the window's initial password and the one the sample data file is made with, so a
// compaction succeeds unless a row changes the box.
const auto kPassword = u"864209753"_s;

// Gives the first button whose text matches exactly, or null. The tests click the result
// unchecked; showsCaptionLabelsAndButtons() is where a missing button is reported.
QPushButton *button(const QWidget &window, const QString &text)
{
    for (QPushButton *candidate : window.findChildren<QPushButton *>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

QLineEdit *pathBox(const QWidget &window)
{
    return window.findChild<QLineEdit *>(u"path"_s);
}

QLineEdit *passwordBox(const QWidget &window)
{
    return window.findChild<QLineEdit *>(u"password"_s);
}

// Stands in for the file dialog while it lives: answers `answer` and notes what it was asked.
class ScriptedFileDialog
{
public:
    // setChooser() hands back the chooser it replaces, which the destructor puts back. The lambda
    // holds this object's address, so the object must stay in place while installed.
    explicit ScriptedFileDialog(QString answer)
        : m_previous(squeezo::OpenFileDialog::setChooser([this, answer](QWidget *, const QString &folder, const QString &filter) {
            // Two entries per call, so comparing the whole list also proves that the dialog was
            // opened exactly once.
            asked << folder << filter;
            return answer;
        }))
    {
    }
    ~ScriptedFileDialog() { squeezo::OpenFileDialog::setChooser(m_previous); }

    QStringList asked;

private:
    squeezo::OpenFileDialog::Chooser m_previous;
};

} // namespace

class TestSqueezoWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsCaptionLabelsAndButtons();
    void showingAgainEmptiesOnlyThePath();
    void choosingAFile_data();
    void choosingAFile();
    void compactButtonShowsTheOutcome_data();
    void compactButtonShowsTheOutcome();
    void exitButtonEndsTheWindow();
};

void TestSqueezoWindow::showsCaptionLabelsAndButtons()
{
    TCompactAccessFm window(kPassword);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.windowTitle(), u"CompactAccessFm"_s);
    // family() is the name asked for, not the font the system substitutes, so this holds where the
    // font is not installed.
    QCOMPARE(window.font().family(), u"宋体"_s);
    QCOMPARE(window.font().pointSize(), 9);
    QStringList labels;
    for (const QLabel *label : window.findChildren<QLabel *>())
        labels << label->text();
    // The whole list is compared, so an extra label or another order fails too.
    QCOMPARE(labels, (QStringList{u"选择要压缩的文件"_s, u"密码"_s}));
    for (const QString &text : {u"选择"_s, u"压缩"_s, u"退出"_s})
        QVERIFY2(button(window, text), qPrintable(text));
    // Equal minimum and maximum sizes mean that the window cannot be resized.
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QCOMPARE(pathBox(window)->text(), QString());
    QCOMPARE(passwordBox(window)->text(), kPassword);
    QCOMPARE(passwordBox(window)->echoMode(), QLineEdit::Password);
    QStyleOptionFrame option;
    option.initFrom(passwordBox(window));
    // The masking character comes from the style, and styles differ in it. Asking the box's own
    // style shows that '*' is used whatever the desktop's default.
    QCOMPARE(passwordBox(window)->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, passwordBox(window)),
             int('*'));
}

void TestSqueezoWindow::showingAgainEmptiesOnlyThePath()
{
    TCompactAccessFm window(kPassword);
    window.show();
    QTest::keyClicks(pathBox(window), u"/srv/shop/data.mdb"_s);
    // The box starts out holding kPassword, and typed keys would be added to it.
    passwordBox(window)->clear();
    QTest::keyClicks(passwordBox(window), u"Kasse 7"_s);
    // show() does nothing on a visible window, so it has to be hidden first to be shown anew.
    window.hide();
    window.show();

    QCOMPARE(pathBox(window)->text(), QString());
    QCOMPARE(passwordBox(window)->text(), u"Kasse 7"_s);
}

void TestSqueezoWindow::choosingAFile_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("path");
    QTest::newRow("file chosen") << u"/srv/shop/data.mdb"_s << u"/srv/shop/data.mdb"_s;
    // A null answer stands for a cancelled dialog, which must leave the typed path alone.
    QTest::newRow("cancelled") << QString() << u"typed.mdb"_s;
}

void TestSqueezoWindow::choosingAFile()
{
    QFETCH(QString, answer);
    QFETCH(QString, path);
    TCompactAccessFm window(kPassword);
    window.show();
    // Typed beforehand so that the chosen path is seen to replace the text rather than be appended
    // to it.
    QTest::keyClicks(pathBox(window), u"typed.mdb"_s);
    ScriptedFileDialog dialog(answer);

    // The scripted chooser answers at once, so the click returns with the path already set; a real
    // modal dialog would hold the test here.
    QTest::mouseClick(button(window, u"选择"_s), Qt::LeftButton);

    // It opens in the shop's folder, where the data file lies.
    QCOMPARE(dialog.asked, (QStringList{ShopFolder::ofThisProgram(), u"*.mdb (*.mdb)"_s}));
    QCOMPARE(pathBox(window)->text(), path);
}

void TestSqueezoWindow::compactButtonShowsTheOutcome_data()
{
    QTest::addColumn<bool>("namePath");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::newRow("compacted") << true << kPassword << u"成功!"_s;
    QTest::newRow("empty path") << false << kPassword << u"失败!"_s;
    // The right password without its last digit, so a comparison that accepts a mere beginning
    // would be caught.
    QTest::newRow("wrong password") << true << u"86420975"_s << u"失败!"_s;
}

void TestSqueezoWindow::compactButtonShowsTheOutcome()
{
    QFETCH(bool, namePath);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"data.mdb"_s);
    QVERIFY(SampleDataFile::create(path, kPassword, 120));
    // Removes two of every three items, 80 of 120, to leave space that compaction can give back.
    QVERIFY(SampleDataFile::execute(path, kPassword, u"DELETE FROM items WHERE id % 3 <> 0"_s));
    const qint64 sizeBefore = QFileInfo(path).size();
    TCompactAccessFm window(kPassword);
    window.show();
    if (namePath)
        QTest::keyClicks(pathBox(window), path);
    passwordBox(window)->setText(password);
    // Must exist before the click, which is when the message appears.
    MessageRecorder recorder;

    QTest::mouseClick(button(window, u"压缩"_s), Qt::LeftButton);

    // Exactly one message, so success and failure cannot both be reported.
    QCOMPARE(recorder.messages, QStringList{message});
    // The file must shrink on success and must not on failure. A new QFileInfo is made because an
    // existing one may hold the earlier size.
    QCOMPARE(QFileInfo(path).size() < sizeBefore, message == u"成功!"_s);
    // Checked for every outcome: the 40 remaining items are still there and the file still opens
    // with its original password.
    QCOMPARE(SampleDataFile::contents(path, kPassword)->size(), 40 + 2);
}

void TestSqueezoWindow::exitButtonEndsTheWindow()
{
    TCompactAccessFm window(kPassword);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(button(window, u"退出"_s), Qt::LeftButton);

    // A QDialog that has not finished also reports Rejected, which is 0, so the hidden window is
    // what proves that the button worked.
    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), int(QDialog::Rejected));
}

// Widgets need a full QApplication, so this test needs a platform plugin to run.
QTEST_MAIN(TestSqueezoWindow)
#include "tst_squeezo_window.moc"
