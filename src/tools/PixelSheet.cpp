#include "tools/PixelSheet.h"

namespace PixelSheet {
void write(const QString& path) { (void)path; }
} // namespace PixelSheet
