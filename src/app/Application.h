#pragma once

class QApplication;

// Chinese translations of Qt's own dialogs and a CJK font for every window.
void prepareApplication(QApplication &app);
// Start-up in the order the shop expects: login window (with the connection), main window, data module.
int runRentavo(int &argc, char **argv);
