/*
 * Swaps the message handler on construction and puts the previous one back on destruction.
 */
#include "MessageRecorder.h"

MessageRecorder::MessageRecorder()
    : m_previous(squeezo::Messages::setHandler([this](const QString &text) { messages << text; }))
{
}

MessageRecorder::~MessageRecorder()
{
    squeezo::Messages::setHandler(m_previous);
}
