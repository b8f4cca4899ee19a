#pragma once

// Direct access to the toolkit objects behind a Window, for tests and benchmarks that drive it
// with real events.

#include <QImage>
#include <QWidget>

#include "platform/window.h"

namespace lobeview::platform {

struct Access {
  static QWidget* widget(Window& window, int control);
  static QWidget* top_level(Window& window);
  static const QImage& picture_image(Window& window, int control);
};

inline QWidget* widget(Window& window, int control) {
  return Access::widget(window, control);
}
inline QWidget* top_level(Window& window) {
  return Access::top_level(window);
}
inline const QImage& picture_image(Window& window, int control) {
  return Access::picture_image(window, control);
}

}  // namespace lobeview::platform
