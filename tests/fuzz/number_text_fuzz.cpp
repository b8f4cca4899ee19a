// Properties of the number rules on arbitrary input: reading never fails and is the same in a
// comma-decimal locale; formatting always has the pattern's shape and reads back as the value
// rounded to its decimals.

#include <locale.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "text/number_text.h"

namespace {

locale_t comma_locale = nullptr;

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
  }
}

bool has_pattern(const std::string& text, int decimals) {
  std::size_t i = text[0] == '-' ? 1 : 0;
  const std::size_t point = text.find('.');
  if (point == std::string::npos || point == i) return false;
  for (std::size_t k = i; k < text.size(); ++k) {
    if (k != point && (text[k] < '0' || text[k] > '9')) return false;
  }
  return text.size() - point - 1 == static_cast<std::size_t>(decimals);
}

void check_format(double value, int decimals) {
  const std::string text = lobeview::format_number(value, decimals);
  require(has_pattern(text, decimals), "format has the pattern 0.0...0");
  if (!std::isfinite(value)) return;
  require((text[0] == '-') == (value < 0.0 && text.find_first_not_of("-0.") != std::string::npos),
          "a leading - exactly for negative values that do not round to zero");
  const double back = lobeview::read_number(text);
  const double unit = std::pow(10.0, -decimals);
  require(std::fabs(back - value) <= 0.5 * unit + std::fabs(value) * 1e-14,
          "reading the text gives the value rounded to its decimals");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  comma_locale = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
  if (comma_locale == nullptr) {
    std::fprintf(stderr, "the de_DE.UTF-8 locale is missing\n");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double plain = lobeview::read_number(text);
  require(std::isfinite(plain), "reading gives a finite number");
  const locale_t previous = uselocale(comma_locale);
  const double in_comma_locale = lobeview::read_number(text);
  const std::string formatted = lobeview::format_number(plain, 3);
  uselocale(previous);
  require(std::memcmp(&plain, &in_comma_locale, sizeof plain) == 0, "reading is locale-free");
  require(formatted == lobeview::format_number(plain, 3), "formatting is locale-free");
  for (int decimals : {2, 3, 5}) check_format(plain, decimals);
  // The raw bytes as a double too: every bit pattern, NaN and infinities included.
  if (size >= sizeof(double)) {
    double raw;
    std::memcpy(&raw, data, sizeof raw);
    for (int decimals : {2, 3, 5}) check_format(raw, decimals);
  }
  return 0;
}
