#pragma once

#include <string>

#include "platform/window.h"

namespace lobeview {

// The drawing behind every icon: the two Roche lobes of a mass ratio of 0.5 as a figure-eight,
// x from -0.65 to 1.65 across and z centred, coloured by depth in the potential.
inline constexpr int window_icon_size = 64;

// The figure as size by size pixels in the 16 standard colours; the window uses 64.
platform::IconImage lobe_icon(int size = window_icon_size);

// The same figure as SVG in model coordinates (x across, z down): the outlined lobes and the two
// inner depth bands, each a pair of closed paths traced on its equipotential.
std::string lobe_icon_svg();

}  // namespace lobeview
