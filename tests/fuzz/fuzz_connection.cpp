// Connection strings: any text parses without harm; the string the settings window makes from its
// four boxes reads back as exactly those four values, with no key of its own added by typed text;
// replacing one value changes that value alone; the servers of a parsed list are plain hosts with
// ports, nothing that libpq would read as another key, host or quoted value.
// Input: host, 0, database, 0, user, 0, password, 0, any connection string.
#include "FuzzInput.h"
#include "platform/Connection.h"

#include <QStringList>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

const QStringList Keys{u"Provider"_s, u"Password"_s, u"Persist Security Info"_s, u"User ID"_s,
                       u"Initial Catalog"_s, u"Data Source"_s};

// How many key=value pairs a connection string holds, counting the separators outside quoted values
// as the parser does.
int pairCount(const QString &text)
{
    int pairs = 0;
    QChar quote;
    bool inValue = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote && i + 1 < text.size() && text[i + 1] == quote)
                ++i;
            else if (c == quote)
                quote = QChar();
        } else if (c == u';') {
            inValue = false;
        } else if (c == u'=' && !inValue) {
            inValue = true;
            ++pairs;
            qsizetype j = i + 1;
            while (j < text.size() && text[j] == u' ')
                ++j;
            if (j < text.size() && (text[j] == u'"' || text[j] == u'\'')) {
                quote = text[j];
                i = j;
            }
        }
    }
    return pairs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const QString host = input.nextText();
    const QString database = input.nextText();
    const QString user = input.nextText();
    const QString password = input.nextText();
    const QString any = input.nextText();

    // Hostile strings parse without harm; a protected-looking password is only ever refused.
    if (const auto target = Connection::parse(any, u"/nonexistent"_s)) {
        for (const Connection::Server &server : target->servers) {
            for (const QChar c : server.host) {
                if (c.isSpace() || c == u',' || c == u';' || c == u'=' || c == u'\'' || c == u'"' || c == u'\\')
                    std::abort();
            }
            if (server.host.isEmpty() || server.port <= 0 || server.port > 65535)
                std::abort();
        }
    }
    Connection::valueOf(any, u"Data Source"_s);

    const QString made = Connection::serverConnectionString(host, database, user, password);
    if (pairCount(made) != Keys.size())
        std::abort();   // a typed value added or swallowed a key
    if (Connection::valueOf(made, u"Data Source"_s) != host || Connection::valueOf(made, u"Initial Catalog"_s) != database
        || Connection::valueOf(made, u"User ID"_s) != user || Connection::valueOf(made, u"Password"_s) != password
        || Connection::valueOf(made, u"Provider"_s) != u"PostgreSQL"_s)
        std::abort();
    const QString changed = Connection::withValue(made, u"Password"_s, any);
    if (Connection::valueOf(changed, u"Password"_s) != any || Connection::valueOf(changed, u"Data Source"_s) != host
        || Connection::valueOf(changed, u"User ID"_s) != user || pairCount(changed) != Keys.size())
        std::abort();
    return 0;
}
