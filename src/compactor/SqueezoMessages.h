#pragma once

#include <QString>

#include <functional>

namespace squeezo {

// Every message the tool shows goes through here: the window shows a message box, the command line
// prints the text, and tests record it.
class Messages
{
public:
    using Handler = std::function<void(const QString &text)>;

    static void show(const QString &text);
    // Sends messages to `handler` (an empty one restores the message box); returns the previous one.
    static Handler setHandler(Handler handler);

private:
    static Handler &current();
};

} // namespace squeezo
