#pragma once

class QWidget;

namespace desk {

// Window-manager hints for a drop-down panel of ours: above other windows, on every workspace, kept
// out of the task bar and the pager. Call after the native window exists and before it is shown;
// nothing happens off X11.
namespace DropDownHints {
void apply(QWidget& window);
}

} // namespace desk
