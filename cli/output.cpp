#include "cli/output.h"

#include <algorithm>
#include <unordered_map>

namespace lobeview::cli {
namespace {

using Json = Record;

void flatten(const Json& value, const std::string& path,
             std::vector<std::pair<std::string, const Json*>>& out) {
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      flatten(item, path.empty() ? key : path + "_" + key, out);
    }
    return;
  }
  out.emplace_back(path, &value);
}

std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    quoted.push_back(c);
    if (c == '"') quoted.push_back('"');
  }
  quoted.push_back('"');
  return quoted;
}

// A table cell stays on its line.
std::string one_line(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

}  // namespace

Columns::Columns(const Record& keys) {
  std::vector<std::pair<std::string, const Json*>> leaves;
  flatten(keys, "", leaves);
  for (const auto& leaf : leaves) names_.push_back(leaf.first);
  names_.emplace_back("error");
  for (const std::string& n : names_) width_ = std::max(width_, n.size());
}

std::string leaf_text(const Record& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string render_header(Format format, const Columns& columns) {
  if (format != Format::csv) return "";
  std::string line;
  for (const std::string& name : columns.names()) {
    if (!line.empty()) line += ',';
    line += csv_field(name);
  }
  return line + "\r\n";
}

std::string render(const Record& record, Format format, const Columns& columns, bool first) {
  if (format == Format::json) {
    return record.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  }
  std::vector<std::pair<std::string, const Json*>> leaves;
  flatten(record, "", leaves);
  if (format == Format::csv) {
    std::unordered_map<std::string, const Json*> by_name(leaves.begin(), leaves.end());
    std::string line;
    bool start = true;
    for (const std::string& name : columns.names()) {
      if (!start) line += ',';
      start = false;
      const auto found = by_name.find(name);
      if (found != by_name.end()) line += csv_field(leaf_text(*found->second));
    }
    return line + "\r\n";
  }
  std::string block = first ? "" : "\n";
  for (const auto& [name, value] : leaves) {
    block += name;
    block.append(columns.width() + 2 - std::min(name.size(), columns.width()), ' ');
    block += one_line(leaf_text(*value));
    block += '\n';
  }
  return block;
}

}  // namespace lobeview::cli
