// Where the shop's files live: beside the programs of a folder installation, in the user's data
// folder for the installed package. Both programs run as processes of their own in a stand-in of
// each layout, as a shop starts them.
#include "platform/ShopFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

bool writeFile(const QString &path, const QByteArray &bytes = {})
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString copyProgram(const QString &program, const QString &folder)
{
    const QString copy = folder + u'/' + QFileInfo(program).fileName();
    return QDir().mkpath(folder) && QFile::copy(program, copy) ? copy : QString();
}

struct Run
{
    int exitCode = -1;
    QString output;
};

// HOME in the test folder and nothing else of the user's.
QProcessEnvironment environment(const QString &home)
{
    QProcessEnvironment env;
    env.insert(u"HOME"_s, home);
    env.insert(u"PATH"_s, u"/usr/bin:/bin"_s);
    env.insert(u"LANG"_s, u"C.UTF-8"_s);
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    return env;
}

Run run(const QString &program, const QStringList &args, const QString &home)
{
    QProcess process;
    process.setProcessEnvironment(environment(home));
    process.start(program, args);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

const QString Shipped = QStringLiteral(RENTAVO_SOURCE_DIR "/share/defaults.ini");

// The package's layout below root: the programs in usr/bin, defaults.ini in usr/share/rentavo.
bool layOutPackage(const QString &root)
{
    return !copyProgram(QStringLiteral(RENTAVO_PROGRAM), root + u"/usr/bin"_s).isEmpty()
           && !copyProgram(QStringLiteral(SQUEEZO_PROGRAM), root + u"/usr/bin"_s).isEmpty()
           && QDir().mkpath(root + u"/usr/share/rentavo"_s)
           && QFile::copy(Shipped, root + u"/usr/share/rentavo/defaults.ini"_s);
}

} // namespace

class TestShopFolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choiceOfFolder_data()
    {
        QTest::addColumn<QStringList>("beside");  // files beside the program
        QTest::addColumn<bool>("readOnly");       // the program's folder cannot be written
        QTest::addColumn<bool>("inProgramFolder");
        QTest::newRow("existing shop") << QStringList{u"de.ini"_s, u"data.mdb"_s} << false << true;
        QTest::newRow("folder installation before its set-up") << QStringList{u"defaults.ini"_s} << false << true;
        QTest::newRow("Squeezo's own settings") << QStringList{u"Squeezo.ini"_s} << false << true;
        QTest::newRow("installed package") << QStringList{} << false << false;
        QTest::newRow("data file without settings") << QStringList{u"data.mdb"_s} << false << false;
        QTest::newRow("shop in a folder that cannot be written") << QStringList{u"de.ini"_s} << true << false;
    }

    void choiceOfFolder()
    {
        QFETCH(QStringList, beside);
        QFETCH(bool, readOnly);
        QFETCH(bool, inProgramFolder);
        if (readOnly && ::geteuid() == 0)
            QSKIP("root writes into every folder");
        QTemporaryDir dir;
        const QString program = dir.filePath(u"bin"_s), user = dir.filePath(u"home/.local/share/Rentavo"_s);
        QVERIFY(QDir().mkpath(program));
        for (const QString &name : beside)
            QVERIFY(writeFile(program + u'/' + name));
        if (readOnly)
            QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));

        QCOMPARE(ShopFolder::choose(program, user), inProgramFolder ? program : user);

        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The package's layout: the programs in bin, defaults.ini in share/rentavo. The first set-up, the
    // backup and Squeezo's settings all go to ~/.local/share/Rentavo; nothing goes beside the programs.
    void packagedProgramsKeepTheShopInTheUserFolder()
    {
        QTemporaryDir dir;
        QVERIFY(layOutPackage(dir.path()));
        const QString bin = dir.filePath(u"usr/bin"_s), home = dir.filePath(u"home"_s);
        const QString rentavo = bin + u"/Rentavo"_s, squeezo = bin + u"/Squeezo"_s;
        const QString shop = home + u"/.local/share/Rentavo"_s;

        Run setUp = run(rentavo, {u"--setup"_s}, home);
        QVERIFY2(setUp.exitCode == 0, qPrintable(setUp.output));
        QCOMPARE(filesIn(shop), (QStringList{u"data.mdb"_s, u"de.ini"_s}));
        Run backup = run(rentavo, {u"--backup"_s}, home);
        QVERIFY2(backup.exitCode == 0, qPrintable(backup.output));
        QCOMPARE(QDir(shop + u"/backup"_s).entryList({u"data-*.mdb"_s}, QDir::Files).size(), 1);
        // Squeezo opens the data file with the shipped default password, kept in the same folder.
        Run compact = run(squeezo, {u"--compact"_s, shop + u"/data.mdb"_s}, home);
        QVERIFY2(compact.exitCode == 0, qPrintable(compact.output));
        QVERIFY(QFile::exists(shop + u"/Squeezo.ini"_s));

        QCOMPARE(filesIn(bin), (QStringList{u"Rentavo"_s, u"Squeezo"_s}));
    }

    // The window's first start sets the shop up as --setup does, before its login window reads de.ini.
    void firstStartOfThePackagedProgramSetsUpTheShop()
    {
        QTemporaryDir dir;
        QVERIFY(layOutPackage(dir.path()));
        const QString home = dir.filePath(u"home"_s), shop = home + u"/.local/share/Rentavo"_s;
        QProcess window;
        window.setProcessEnvironment(environment(home));
        window.start(dir.filePath(u"usr/bin/Rentavo"_s));
        QVERIFY(window.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(shop + u"/data.mdb"_s) || window.state() == QProcess::NotRunning,
                                 60000);
        window.kill();
        window.waitForFinished();
        QVERIFY2(QFileInfo::exists(shop + u"/de.ini"_s), window.readAllStandardError().constData());
        QVERIFY(QFileInfo::exists(shop + u"/data.mdb"_s));
    }

    // ~/Rentavo as `./rentavo run` makes it: everything beside the programs, as it always was.
    void folderInstallationKeepsTheShopBesideThePrograms()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(u"Rentavo"_s), home = dir.filePath(u"home"_s);
        const QString rentavo = copyProgram(QStringLiteral(RENTAVO_PROGRAM), folder);
        QVERIFY(!rentavo.isEmpty());
        QVERIFY(QFile::copy(Shipped, folder + u"/defaults.ini"_s));

        Run setUp = run(rentavo, {u"--setup"_s}, home);
        QVERIFY2(setUp.exitCode == 0, qPrintable(setUp.output));
        Run backup = run(rentavo, {u"--backup"_s}, home);
        QVERIFY2(backup.exitCode == 0, qPrintable(backup.output));

        QCOMPARE(filesIn(folder), (QStringList{u"Rentavo"_s, u"backup"_s, u"data.mdb"_s, u"de.ini"_s, u"defaults.ini"_s}));
        QVERIFY(!QFileInfo::exists(home + u"/.local/share/Rentavo"_s));
    }
};

QTEST_GUILESS_MAIN(TestShopFolder)
#include "tst_shopfolder.moc"
