#include "PayUt.h"

using namespace Qt::StringLiterals;

TPayFm::TPayFm(QWidget *parent)
    : CashEntryWindow({.caption = u"收费"_s,
                       .itemKind = u"收入"_s,
                       .itemLabel = u"选择收费项目"_s,
                       .presetItem = u"罚款"_s,
                       .table = u"收入记录"_s,
                       .nameColumn = u"会员姓名"_s,
                       // Rows booked here are told apart from the desks' by this card number.
                       .fixedValues = {{u"会员卡号"_s, u"收费"_s}}},
                      parent)
{
}
