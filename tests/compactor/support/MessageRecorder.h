#pragma once

#include "SqueezoMessages.h"

#include <QStringList>

// Records every message the tool shows while it lives, in place of the message box.
class MessageRecorder
{
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    QStringList messages;

private:
    squeezo::Messages::Handler m_previous;
};
