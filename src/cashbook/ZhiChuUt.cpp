/*
 * Gives CashEntryWindow the settings for booking into 支出记录; with no preset item, one must be
 * chosen or typed.
 */
#include "ZhiChuUt.h"

using namespace Qt::StringLiterals;

TZhiChuFm::TZhiChuFm(QWidget *parent)
    : CashEntryWindow({.caption = u"支出"_s,
                       .itemKind = u"支出"_s,
                       .itemLabel = u"选择项目"_s,
                       .itemRequired = true,
                       .table = u"支出记录"_s,
                       .nameColumn = u"姓名"_s},
                      parent)
{
}
