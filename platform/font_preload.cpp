#include "platform/font_preload.h"

#include <fontconfig/fontconfig.h>

namespace lobeview::platform {

FontPreload::FontPreload() : thread_([] { FcInit(); }) {}

FontPreload::~FontPreload() {
  wait();
}

void FontPreload::wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace lobeview::platform
