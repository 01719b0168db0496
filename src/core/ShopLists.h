#pragma once

#include "platform/ListEditorSetup.h"
#include "platform/ListModel.h"

// The list pieces over one of the shop's tables: the shared connection, and each column shown as the
// schema says it is used (money, factor, number or text).
QList<ListColumn> listColumnsOf(const QString &table);
// The setup with the shared connection and the columns of its table filled in.
ListEditorSetup onShopTable(ListEditorSetup setup);
