#pragma once

#include <QMainWindow>
#include <functional>

class QAction;
class QLabel;

// The main window: menus and tool bar that open every command window (after the permission check
// of the command), the status bar and the exit question.
class TMFm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TMFm(QWidget *parent = nullptr);

    // Fills caption and status bar for the operator who logged in, and shows the window.
    void showForOperator();
    // The menu item with this caption (tool buttons run the same actions).
    QAction *action(const QString &item) const;
    QString statusText(int panel) const;
    // What the status bar says of the day's backup (empty unless it failed or has something to tell).
    QString backupNotice() const;

    void exitCommand();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    struct Command
    {
        QString menu;
        QString item;
        QString flag;       // permission column tested first, or empty
        QString refusal;    // message when the flag is false
        std::function<void(QWidget *)> open;   // empty while the window is not part of the program
    };

    static QList<Command> commands();
    void buildMenus();
    void buildToolBar();
    void buildStatusBar();
    void run(const Command &command);
    void startDailyBackup();

    QList<QAction *> m_actions;
    QList<QLabel *> m_panels;
    QLabel *m_backupNotice = nullptr;
    bool m_exitConfirmed = false;
};
