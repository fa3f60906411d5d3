#include "app/system/desktop_entry.h"

namespace orvak::desktopEntry {

std::string execArgument(const std::string& raw) {
  std::string path;
  for (char c : raw) {
    path += c;
    if (c == '%') path += '%';
  }
  if (path.find_first_of(" \t\n\"'\\><~|&;$*?#()`=%") == std::string::npos) return stringValue(path);
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  // The value is itself a string of the format, whose own escape character is the backslash.
  return stringValue(out);
}

std::string stringValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case ' ': out += out.empty() ? "\\s" : " "; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace orvak::desktopEntry
