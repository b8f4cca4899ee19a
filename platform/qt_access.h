#pragma once

// Direct access to the toolkit objects behind a Window, for tests that drive it with real events.

#include <QImage>
#include <QWidget>

#include "platform/window.h"

namespace lobeview::platform {

QWidget* widget(Window& window, int control);
QWidget* top_level(Window& window);
const QImage& picture_image(Window& window, int control);

}  // namespace lobeview::platform
