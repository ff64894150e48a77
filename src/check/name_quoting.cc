#include "check/name_quoting.h"

#include <algorithm>

namespace mkpad {
namespace {

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

bool NeedsQuotes(char c) { return IsControl(c) || c == '\''; }

// A control byte inside $'...'.
std::string Escaped(char c) {
  switch (c) {
    case '\a':
      return "\\a";
    case '\b':
      return "\\b";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\v':
      return "\\v";
    case '\f':
      return "\\f";
    case '\r':
      return "\\r";
    default: {
      const auto byte = static_cast<unsigned char>(c);
      return {'\\', static_cast<char>('0' + (byte >> 6)),
              static_cast<char>('0' + ((byte >> 3) & 7)),
              static_cast<char>('0' + (byte & 7))};
    }
  }
}

}  // namespace

std::string QuotedName(std::string_view name) {
  if (std::none_of(name.begin(), name.end(), NeedsQuotes)) {
    return std::string(name);
  }
  std::string quoted;
  for (size_t i = 0; i < name.size();) {
    if (name[i] == '\'') {
      quoted += "\\'";
      ++i;
    } else if (IsControl(name[i])) {
      quoted += "$'";
      for (; i < name.size() && IsControl(name[i]); ++i) {
        quoted += Escaped(name[i]);
      }
      quoted += '\'';
    } else {
      quoted += '\'';
      for (; i < name.size() && !NeedsQuotes(name[i]); ++i) quoted += name[i];
      quoted += '\'';
    }
  }
  return quoted;
}

}  // namespace mkpad
