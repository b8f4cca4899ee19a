#pragma once

#include <QMargins>
#include <optional>

class QWidget;

namespace lobeview::platform {

// The frame a window manager will put around the top-level `window`, asked for before the window
// is first shown: under a window manager the outer size is otherwise known only once the frame
// has been mapped, too late to place the window by it without a visible move. In logical pixels.
// Nothing where there is no X11 window manager that answers within a short wait.
std::optional<QMargins> request_frame_extents(QWidget* window);

}  // namespace lobeview::platform
