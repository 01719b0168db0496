#include "Session.h"

#include "core/LgUt.h"

namespace Session {

QSqlDatabase db() { return TLgFm::instance()->db(); }

Connection::Engine engine() { return TLgFm::instance()->engine(); }

QString dbKind() { return TLgFm::instance()->dbKind(); }

IniFile &settings() { return TLgFm::instance()->settings(); }

const Installation::Settings &installation() { return TLgFm::instance()->installation(); }

QString operatorName() { return TLgFm::instance()->operatorName(); }

bool can(const QString &permission) { return TLgFm::instance()->can(permission); }

} // namespace Session
