#pragma once

#include <QStringList>

#include <functional>

class QApplication;
class TLgFm;

// Chinese translations of Qt's own dialogs, a CJK font and one set of pictures for every window.
void prepareApplication(QApplication &app);
// Installs every translation catalogue of Qt for zh_CN that the installed Qt ships; their names.
QStringList loadQtTranslations(QApplication &app);
// The login window's start-up, with the window at the size its contents need in the middle of the
// screen, so that the failure message and the database settings window open centred over it.
void startLogin(TLgFm &login);
// The start-up's login window, shown before the shared connection is opened: the data file's key
// derivation and the failure path (message and settings window over the shown window) follow its first
// paint, then afterConnection runs. Both run on the window's own thread, so a click on 登录 waits for them.
void showLoginThenConnect(TLgFm &login, const std::function<void()> &afterConnection);
// Start-up in the order the shop expects: login window (with the connection), main window, data module.
int runRentavo(int &argc, char **argv);
