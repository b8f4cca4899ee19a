#include "text/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace lobeview {

namespace {

bool ignored(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}
bool digit(char c) {
  return c >= '0' && c <= '9';
}

// The longest leading decimal number of a text, with the ignored characters taken out.
struct NumberParts {
  bool negative = false;
  std::string mantissa;  // digits with at most one '.', at least one digit when valid
  std::int64_t exponent = 0;
  bool valid = false;
};

NumberParts leading_number(std::string_view text) {
  NumberParts parts;
  std::size_t i = 0;
  auto next = [&]() {
    while (i < text.size() && ignored(text[i])) ++i;
    return i < text.size() ? text[i] : '\0';
  };
  char c = next();
  if (c == '+' || c == '-') {
    parts.negative = c == '-';
    ++i;
    c = next();
  }
  bool point = false;
  bool digits = false;
  while (digit(c) || (c == '.' && !point)) {
    point = point || c == '.';
    digits = digits || c != '.';
    parts.mantissa.push_back(c);
    ++i;
    c = next();
  }
  parts.valid = digits;
  if (!digits || (c != 'E' && c != 'e')) return parts;

  // An exponent counts only when at least one digit follows the "E" and its sign.
  ++i;
  c = next();
  bool exponent_negative = false;
  if (c == '+' || c == '-') {
    exponent_negative = c == '-';
    ++i;
    c = next();
  }
  // Saturates far beyond any double's range so that huge exponents cannot overflow.
  constexpr std::int64_t saturation = 1'000'000'000'000;
  std::int64_t exponent = 0;
  while (digit(c)) {
    if (exponent < saturation) exponent = exponent * 10 + (c - '0');
    ++i;
    c = next();
  }
  parts.exponent = exponent_negative ? -exponent : exponent;
  return parts;
}

// Decimal order of magnitude of the leading nonzero digit (10^order), used only to tell an
// overflow from an underflow when the conversion reports the value out of range.
std::int64_t order_of_magnitude(const NumberParts& parts) {
  std::int64_t integer_digits = 0;
  std::int64_t index = 0;
  std::int64_t first_nonzero = -1;
  bool after_point = false;
  for (char c : parts.mantissa) {
    if (c == '.') {
      after_point = true;
      continue;
    }
    if (!after_point) ++integer_digits;
    if (c != '0' && first_nonzero < 0) first_nonzero = index;
    ++index;
  }
  return integer_digits - 1 - first_nonzero + parts.exponent;
}

}  // namespace

double read_number(std::string_view text) {
  const NumberParts parts = leading_number(text);
  if (!parts.valid) return 0.0;
  std::string normal = parts.mantissa;
  if (parts.exponent != 0) {
    normal.push_back('e');
    normal += std::to_string(parts.exponent);
  }
  double magnitude = 0.0;
  const auto [end, error] = std::from_chars(normal.data(), normal.data() + normal.size(), magnitude,
                                            std::chars_format::general);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    magnitude = order_of_magnitude(parts) >= 0 ? std::numeric_limits<double>::max() : 0.0;
    if (magnitude == 0.0) return 0.0;
  } else if (error != std::errc()) {
    return 0.0;
  }
  return parts.negative ? -magnitude : magnitude;
}

std::string format_number(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (std::isnan(value)) value = 0.0;
  if (std::isinf(value)) value = std::copysign(std::numeric_limits<double>::max(), value);

  // The rounded magnitude times 10^decimals, as a decimal digit string.
  std::string scaled;
  if (value != 0.0) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific, 14);
    const std::string_view form(buffer, static_cast<std::size_t>(result.ptr - buffer));
    // form is d.dddddddddddddde±x: fifteen significant digits and an exponent.
    std::string significant;
    significant.push_back(form[0]);
    significant.append(form.substr(2, 14));
    int exponent = 0;
    const std::string_view exponent_text = form.substr(form.find('e') + 1);
    const char* exponent_begin = exponent_text.data() + (exponent_text[0] == '+' ? 1 : 0);
    std::from_chars(exponent_begin, exponent_text.data() + exponent_text.size(), exponent);

    // Digits at or above the last displayed place are kept; the first dropped digit rounds.
    const int keep = exponent + decimals + 1;
    bool round_up = false;
    if (keep >= static_cast<int>(significant.size())) {
      scaled = significant + std::string(static_cast<std::size_t>(keep) - significant.size(), '0');
    } else if (keep >= 0) {
      scaled = significant.substr(0, static_cast<std::size_t>(keep));
      round_up = significant[static_cast<std::size_t>(keep)] >= '5';
    }
    if (round_up) {
      std::size_t k = scaled.size();
      while (k > 0 && scaled[k - 1] == '9') scaled[--k] = '0';
      if (k == 0) {
        scaled.insert(scaled.begin(), '1');
      } else {
        ++scaled[k - 1];
      }
    }
  }
  const std::size_t width = static_cast<std::size_t>(decimals) + 1;
  if (scaled.size() < width) scaled.insert(0, width - scaled.size(), '0');
  const bool zero = scaled.find_first_not_of('0') == std::string::npos;

  std::string text;
  text.reserve(scaled.size() + 2);
  if (value < 0.0 && !zero) text.push_back('-');
  const std::size_t integer_digits = scaled.size() - static_cast<std::size_t>(decimals);
  text.append(scaled, 0, integer_digits);
  if (decimals > 0) {
    text.push_back('.');
    text.append(scaled, integer_digits, std::string::npos);
  }
  return text;
}

}  // namespace lobeview
