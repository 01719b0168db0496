#pragma once

#include <QStringList>

class QApplication;
class TLgFm;

// The product title: the caption of message boxes that name no caption of their own.
inline constexpr char16_t ProductTitle[] = u"Rentavo 图书音像租售管理";

// Chinese translations of Qt's own dialogs, a CJK font and one set of pictures for every window.
void prepareApplication(QApplication &app);
// Installs every translation catalogue of Qt for zh_CN that the installed Qt ships; their names.
QStringList loadQtTranslations(QApplication &app);
// The login window's start-up, with the window at the size its contents need in the middle of the
// screen, so that the failure message and the database settings window open centred over it.
void startLogin(TLgFm &login);
// Start-up in the order the shop expects: login window (with the connection), main window, data module.
int runRentavo(int &argc, char **argv);
