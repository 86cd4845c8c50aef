#include "desk/PretendDesktop.h"

namespace desk {

qint64 PretendDesktop::ownPid() const {
    return ownPid_ ? *ownPid_ : Desktop::ownPid();
}

} // namespace desk
