#include "CompactRoutine.h"

#include "DataFileCompactor.h"
#include "SqueezoMessages.h"

using namespace Qt::StringLiterals;

namespace squeezo {

bool compactAccess(const QString &path, const QString &password)
{
    const bool compacted = DataFileCompactor(path, password).run() == CompactOutcome::Compacted;
    Messages::show(compacted ? u"成功!"_s : u"失败!"_s);
    return compacted;
}

} // namespace squeezo
