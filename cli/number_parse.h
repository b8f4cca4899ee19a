#pragma once

#include <optional>
#include <string_view>

namespace lobeview::cli {

// A whole text as one finite decimal number, "." as the decimal point whatever the locale.
// Blanks and tabs around it are allowed, a leading "+" too; anything else (a word, a comma, an
// infinity, a value beyond the double range) gives nullopt.
std::optional<double> parse_number(std::string_view text);

// Blanks and tabs trimmed from both ends.
std::string_view trim(std::string_view text);

}  // namespace lobeview::cli
