/*
 * Runs the compactor and reduces its outcome to a message and a bool.
 */
#include "CompactRoutine.h"

#include "DataFileCompactor.h"
#include "SqueezoMessages.h"

using namespace Qt::StringLiterals;

namespace squeezo {

bool compactAccess(const QString &path, const QString &password)
{
    const CompactOutcome outcome = DataFileCompactor(path, password).run();
    // This case shows two messages, the reason and then the failure text; other failures show only
    // the latter.
    if (outcome == CompactOutcome::ReadOnly)
        Messages::show(u"数据文件或它所在的文件夹是只读的，不能压缩。"_s);
    const bool compacted = outcome == CompactOutcome::Compacted;
    Messages::show(compacted ? u"成功!"_s : u"失败!"_s);
    return compacted;
}

} // namespace squeezo
