#pragma once

#include "core/ShopAudit.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

// 数据检查: runs the shop's checks (ShopAudit) when it opens and on 重新检查, with their progress,
// and lists what does not add up, to be printed or exported. It writes nothing.
class TShopAuditFm : public QDialog
{
    Q_OBJECT

public:
    explicit TShopAuditFm(QWidget *parent = nullptr);

    QTableWidget *list() const { return m_list; }
    QString summary() const;
    const ShopAudit::Report &report() const { return m_report; }

    void check();
    void exportToExcel();
    void print();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildUi();
    void showProgress(int done, int total);
    void showReport();

    QLabel *m_summary = nullptr;
    QProgressBar *m_progress = nullptr;
    QTableWidget *m_list = nullptr;
    QList<QPushButton *> m_buttons;
    ShopAudit::Report m_report;
    bool m_running = false;
    bool m_checkedOnce = false;
};
