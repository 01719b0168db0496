#pragma once

#include "platform/ListModel.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

// What sets one editor of the family apart from the others.
struct ListEditorSetup
{
    QString caption;
    QSqlDatabase db;
    QString table;
    QList<ListColumn> columns;     // the table's columns; those not named are shown as text
    QString nameColumn;            // first column of the table, unique; named in the delete question
    QStringList gridColumns;       // in the order shown; empty: every column
    QString requiredMessage;       // when a required box is empty on 保存
    QString reservedName;          // a row that cannot be deleted
    QString reservedMessage;
    bool lockReservedName = false; // the reserved row keeps its name on 修改
    bool keepOneRow = false;       // the last row cannot be deleted
};
