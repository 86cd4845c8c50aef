#include "app/Updates.h"

#ifndef PEMMET_VERSION
#define PEMMET_VERSION "dev"
#endif
#ifndef PEMMET_BUILD
#define PEMMET_BUILD "0"
#endif

namespace Updates {
QString version() {
    return QStringLiteral(PEMMET_VERSION " (" PEMMET_BUILD ")");
}
} // namespace Updates
