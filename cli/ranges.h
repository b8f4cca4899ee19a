#pragma once

// The values an option is given on the command line: one number, or a range start:stop:count
// whose values are computed when asked for, so that a grid of any size takes no memory.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "geometry/result.h"

namespace lobeview::cli {

// The largest number of cases one run may form; far beyond any run that ends, and small enough
// that counting them never overflows.
inline constexpr std::uint64_t max_cases = 1'000'000'000'000ULL;

struct Range {
  double start = 0.0, stop = 0.0;
  std::uint64_t count = 1;
  bool log = false;

  // Value i of count, 0 <= i < count: the first is start and the last stop exactly; log ranges
  // are evenly spaced in the logarithm.
  double at(std::uint64_t i) const;
};

// What was typed for one option. A text that is neither a number nor contains ":" is kept as a
// word, which the case then refuses by name; a malformed range is a usage error.
struct OptionValues {
  Option option;
  std::string text;  // as typed, for a word
  Range range;       // a single number is a range of one
  bool word = false;
};

// Refusal::message names the option by its flag, e.g. "--q: the count of 0:1:x must be ...".
Result<OptionValues> parse_option_values(Option option, std::string_view text, bool log);

// The product of several options' values, the first option varying slowest.
class Grid {
 public:
  static Result<Grid> of(std::vector<OptionValues> options);
  std::uint64_t size() const { return size_; }
  Case at(std::uint64_t index) const;

 private:
  std::vector<OptionValues> options_;
  std::uint64_t size_ = 1;
};

}  // namespace lobeview::cli
