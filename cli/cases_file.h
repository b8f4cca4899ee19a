#pragma once

// The cases file: CSV whose header names the options (q,side1,side2 ...), one case a line, read
// line by line so that a file of any length takes no memory.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "geometry/result.h"

namespace lobeview::cli {

// Longer lines are not read into memory; they are reported by number and skipped.
inline constexpr std::size_t max_line_length = 4096;

struct Line {
  std::uint64_t number = 0;
  std::string text;  // without its line end; empty when too long
  bool too_long = false;
};

// Lines ending in LF or CRLF; a UTF-8 byte-order mark before the first line is dropped.
class LineReader {
 public:
  explicit LineReader(std::istream& in) : in_(in) {}
  bool next(Line& line);

 private:
  std::istream& in_;
  std::uint64_t number_ = 0;
};

// One RFC 4180 record on a single line: fields split at commas, a quoted field may hold commas
// and doubled quotes. The refusal names what is wrong, without the line number.
Result<std::vector<std::string>> split_csv(std::string_view line);

// Blank lines and lines starting with '#' carry no case.
bool is_comment_or_blank(std::string_view line);

// The header's columns as options of the command; a usage error (a refusal) for an unknown,
// repeated or foreign column. `fixed` options come from the command line and may not also be
// columns.
Result<std::vector<Option>> header_options(Command command, const std::vector<std::string>& names,
                                           const std::vector<Option>& fixed);

// The case of one data line. A line that cannot be read becomes a case whose `unreadable` says
// why, beginning "line N: ".
Case case_of_line(const Line& line, const std::vector<Option>& columns);

// Reads the header (the first line that is not a comment or blank) and then one case per data
// line.
class CasesReader {
 public:
  CasesReader(std::istream& in, Command command) : lines_(in), command_(command) {}
  // A usage error if the header is missing or names anything but the command's options.
  Result<std::vector<Option>> read_header(const std::vector<Option>& fixed);
  bool next(Case& c);

 private:
  LineReader lines_;
  Command command_;
  std::vector<Option> columns_;
};

}  // namespace lobeview::cli
