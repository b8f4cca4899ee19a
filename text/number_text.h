#pragma once

#include <string>
#include <string_view>

namespace lobeview {

// Reads a box's text as the window does everywhere: blanks, tabs and line feeds are ignored, the
// longest leading decimal number counts ("." is always the decimal point), anything else reads
// as 0. A number beyond the double range reads as the largest finite double of its sign, one too
// small to represent as 0, so the result is always finite.
double read_number(std::string_view text);

// Writes `value` with exactly `decimals` digits after the point and at least one before it
// ("0.000" is 3 decimals). Rounds the 15-significant-digit decimal form, halves away from zero.
// A value that rounds to zero carries no sign. Never depends on the locale.
std::string format_number(double value, int decimals);

}  // namespace lobeview
