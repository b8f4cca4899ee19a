#pragma once

#include "platform/window.h"

namespace lobeview {

// The window's icon: the two Roche lobes of a mass ratio of 0.5 as a figure-eight, 64 by 64
// pixels in the 16 standard colours.
platform::IconImage lobe_icon();

}  // namespace lobeview
