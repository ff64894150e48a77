#include "check/name_quoting.h"

#include <cstddef>

namespace mkpad {
namespace {

// What a name is made of: characters, each printed as it is, quoted, or
// escaped.
enum class Kind { kPlain, kQuote, kControl };
struct Unit {
  Kind kind;
  size_t length;
};

bool InRange(std::string_view name, size_t i, unsigned low, unsigned high) {
  if (i >= name.size()) return false;
  const auto byte = static_cast<unsigned char>(name[i]);
  return byte >= low && byte <= high;
}

// The length of the well-formed UTF-8 sequence that starts at `i` (of two
// bytes or more), or 0.
size_t Utf8Length(std::string_view name, size_t i) {
  const auto lead = static_cast<unsigned char>(name[i]);
  // The second byte's range narrows after E0, ED, F0 and F4: no overlong
  // forms, surrogates or values past U+10FFFF.
  unsigned low = 0x80;
  unsigned high = 0xBF;
  size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (!InRange(name, i + 1, low, high)) return 0;
  for (size_t k = 2; k < length; ++k) {
    if (!InRange(name, i + k, 0x80, 0xBF)) return 0;
  }
  return length;
}

// C0 and C1 controls, DEL, and a byte 0x80 to 0x9F outside any UTF-8
// sequence, which a terminal may take for a C1 control too.
Unit UnitAt(std::string_view name, size_t i) {
  const auto byte = static_cast<unsigned char>(name[i]);
  if (byte == '\'') return {Kind::kQuote, 1};
  if (byte < 0x20 || byte == 0x7F) return {Kind::kControl, 1};
  if (byte < 0x80) return {Kind::kPlain, 1};
  if (const size_t length = Utf8Length(name, i)) {
    const bool c1 = byte == 0xC2 && InRange(name, i + 1, 0x80, 0x9F);
    return {c1 ? Kind::kControl : Kind::kPlain, length};
  }
  return {byte <= 0x9F ? Kind::kControl : Kind::kPlain, 1};
}

// A control character's byte inside $'...'.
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
  bool plain = true;
  for (size_t i = 0; i < name.size() && plain; i += UnitAt(name, i).length) {
    plain = UnitAt(name, i).kind == Kind::kPlain;
  }
  if (plain) return std::string(name);
  std::string quoted;
  for (size_t i = 0; i < name.size();) {
    const Kind kind = UnitAt(name, i).kind;
    if (kind == Kind::kQuote) {
      quoted += "\\'";
      ++i;
      continue;
    }
    quoted += kind == Kind::kControl ? "$'" : "'";
    for (Unit unit = UnitAt(name, i); unit.kind == kind;) {
      for (size_t k = 0; k < unit.length; ++k) {
        if (kind == Kind::kControl) {
          quoted += Escaped(name[i + k]);
        } else {
          quoted += name[i + k];
        }
      }
      i += unit.length;
      if (i == name.size()) break;
      unit = UnitAt(name, i);
    }
    quoted += '\'';
  }
  return quoted;
}

}  // namespace mkpad
