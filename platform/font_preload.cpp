/*
 * Runs the font loads on one member thread, joined before it is reassigned or destroyed, since
 * either would terminate the program while joinable.
 */
#include "platform/font_preload.h"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <QStringList>

namespace lobeview::platform {

FontPreload::FontPreload() : thread_([] { FcInit(); }) {}

FontPreload::~FontPreload() {
  wait();
}

void FontPreload::wait() {
  if (thread_.joinable()) thread_.join();
}

void FontPreload::read_catalogue() {
  wait();
  thread_ = std::thread([] { QFontDatabase::families(); });
}

}  // namespace lobeview::platform
