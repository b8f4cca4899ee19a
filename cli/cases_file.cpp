#include "cli/cases_file.h"

#include <algorithm>

#include "cli/number_parse.h"

namespace lobeview::cli {

bool LineReader::next(Line& line) {
  line = Line{};
  std::streambuf* buffer = in_.rdbuf();
  int c = buffer->sgetc();
  if (c == std::char_traits<char>::eof()) return false;
  line.number = ++number_;
  while (true) {
    c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof() || c == '\n') break;
    if (line.too_long) continue;
    if (line.text.size() == max_line_length) {
      // Dropped now so that a line of any length costs no memory.
      line.too_long = true;
      line.text.clear();
      line.text.shrink_to_fit();
      continue;
    }
    line.text.push_back(static_cast<char>(c));
  }
  if (!line.too_long && !line.text.empty() && line.text.back() == '\r') line.text.pop_back();
  if (line.number == 1 && line.text.rfind("\xEF\xBB\xBF", 0) == 0) line.text.erase(0, 3);
  return true;
}

Result<std::vector<std::string>> split_csv(std::string_view line) {
  std::vector<std::string> fields(1);
  std::size_t i = 0;
  bool field_start = true;
  while (i < line.size()) {
    const char c = line[i];
    if (field_start && c == '"') {
      // A quoted field runs to the next lone quote; only a comma or the line's end may follow.
      ++i;
      while (true) {
        if (i >= line.size()) return Refusal{"", "a quoted field has no closing quote"};
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            fields.back().push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        fields.back().push_back(line[i++]);
      }
      if (i < line.size() && line[i] != ',') {
        return Refusal{"", "a quoted field is followed by text other than a comma"};
      }
      field_start = false;
      continue;
    }
    if (c == ',') {
      fields.emplace_back();
      field_start = true;
    } else if (c == '"') {
      return Refusal{"", "a quote inside an unquoted field"};
    } else {
      fields.back().push_back(c);
      field_start = false;
    }
    ++i;
  }
  return fields;
}

bool is_comment_or_blank(std::string_view line) {
  const std::string_view t = trim(line);
  return t.empty() || t.front() == '#';
}

Result<std::vector<Option>> header_options(Command command, const std::vector<std::string>& names,
                                           const std::vector<Option>& fixed) {
  std::vector<Option> columns;
  for (const std::string& raw : names) {
    const std::string_view name = trim(raw);
    const std::optional<Option> option = option_from_name(name);
    if (!option || !command_takes(command, *option)) {
      return Refusal{std::string(name), std::string("the cases file's header names \"") +
                                            std::string(name) + "\", which is not an option of " +
                                            std::string(name_of(command))};
    }
    if (std::find(columns.begin(), columns.end(), *option) != columns.end()) {
      return Refusal{std::string(name), std::string("the cases file's header names \"") +
                                            std::string(name) + "\" twice"};
    }
    if (std::find(fixed.begin(), fixed.end(), *option) != fixed.end()) {
      return Refusal{std::string(name), std::string("\"") + std::string(name) +
                                            "\" is given both on the command line and as a "
                                            "column of the cases file"};
    }
    columns.push_back(*option);
  }
  return columns;
}

Case case_of_line(const Line& line, const std::vector<Option>& columns) {
  Case c;
  c.line = line.number;
  const std::string where = "line " + std::to_string(line.number) + ": ";
  if (line.too_long) {
    c.unreadable = where + "longer than " + std::to_string(max_line_length) + " characters";
    return c;
  }
  const Result<std::vector<std::string>> fields = split_csv(line.text);
  if (!fields) {
    c.unreadable = where + fields.refusal().message;
    return c;
  }
  if (fields->size() != columns.size()) {
    c.unreadable = where + "expected " + std::to_string(columns.size()) + " fields, got " +
                   std::to_string(fields->size());
    return c;
  }
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const std::string& text = (*fields)[k];
    c[columns[k]] = Given{text, parse_number(text)};
  }
  return c;
}

Result<std::vector<Option>> CasesReader::read_header(const std::vector<Option>& fixed) {
  Line line;
  while (lines_.next(line)) {
    const std::string where = "line " + std::to_string(line.number) + " of the cases file: ";
    if (line.too_long) {
      return Refusal{"", where + "the header is longer than " + std::to_string(max_line_length) +
                             " characters"};
    }
    if (is_comment_or_blank(line.text)) continue;
    const Result<std::vector<std::string>> names = split_csv(line.text);
    if (!names) return Refusal{"", where + names.refusal().message};
    Result<std::vector<Option>> columns = header_options(command_, *names, fixed);
    if (!columns) return Refusal{columns.refusal().input, where + columns.refusal().message};
    columns_ = *columns;
    return columns;
  }
  return Refusal{"", "the cases file has no header line naming the options"};
}

bool CasesReader::next(Case& c) {
  Line line;
  while (lines_.next(line)) {
    if (!line.too_long && is_comment_or_blank(line.text)) continue;
    c = case_of_line(line, columns_);
    return true;
  }
  return false;
}

}  // namespace lobeview::cli
