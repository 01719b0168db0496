#pragma once

#include "platform/ListEditor.h"

// 介质: the media that the stock windows offer; the last one cannot be deleted.
class TMediumFm : public ListEditor
{
    Q_OBJECT

public:
    explicit TMediumFm(QWidget *parent = nullptr);
};
