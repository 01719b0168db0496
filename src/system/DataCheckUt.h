#pragma once

#include <QDialog>
#include <QHash>

class QDateEdit;
class QGridLayout;
class QLabel;

// 数据盘点: the stock at this moment (A) and the business (B) and money (C) of a period.
class TDataCheckFm : public QDialog
{
    Q_OBJECT

public:
    explicit TDataCheckFm(QWidget *parent = nullptr);

    // The value shown after a caption such as "收入金额:".
    QString valueOf(const QString &caption) const;
    QDateEdit *fromDate() const { return m_from; }
    QDateEdit *toDate() const { return m_to; }

    // Recomputes groups B and C for the period of the pickers.
    void ChaXun();
    // Prints an image of the window; without a printer, offers to save it as a PDF file.
    void print();

private:
    void buildUi();
    QWidget *makeGroup(const QString &title, const QStringList &captions, int columns);
    void computeStock();
    // One count or sum over the rows of the period; "0" for a sum over no rows.
    QString periodValue(const QString &expression, const QString &table, const QString &dateColumn,
                        bool money);
    QString scalar(const QString &sql, const QVariantList &values, bool money);
    void setValue(const QString &caption, const QString &text);

    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QHash<QString, QLabel *> m_values;
    bool m_failed = false;
};
