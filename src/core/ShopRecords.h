#pragma once

#include "platform/RecordWindowSetup.h"

// What every record window of the shop shares: the shop's connection, the export of its rows, and
// grid columns shown as the schema says.
namespace ShopRecords {

// A record window's setup on the shared connection, exporting its rows as every list does.
RecordWindowSetup setup();

// The grid columns of those fields in that order, shown as their kind in the schema; the hidden
// ones are there but not on screen.
QList<DataGridColumn> columnsOf(const QStringList &fields, const QStringList &hidden = {});

} // namespace ShopRecords
