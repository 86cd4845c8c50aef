#include "desk/PretendDesktop.h"

namespace desk {

std::optional<Desktop::Width> PretendDesktop::mainWidth() {
    if (screens_.empty()) return std::nullopt;
    return Width{screens_.front().frame.width(), mainMillimetres_};
}

qint64 PretendDesktop::ownPid() const {
    return ownPid_ ? *ownPid_ : Desktop::ownPid();
}

} // namespace desk
