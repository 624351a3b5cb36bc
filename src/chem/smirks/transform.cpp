// SMIRKS splitting and atom-map validation. The SMARTS of the components is
// not compiled here; the application reports invalid reactant SMARTS.
#include <charconv>
#include <optional>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "chem/smirks/smirks.hpp"

namespace tessanor::chem::smirks {
namespace {

// Zero-width characters such as U+200B are not in this set, so trim leaves them in place.
bool is_white_space(uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// The code point of the UTF-8 sequence at s[i..i+len), or nothing when the
// bytes are not one well-formed sequence.
std::optional<uint32_t> decode(std::string_view s, size_t i, size_t len) {
  // Needs `len` from 1 to 4 and i + len within `s`; trim checks both through sequence_length
  // before calling.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (len == 1) return b0 < 0x80 ? std::optional<uint32_t>(b0) : std::nullopt;
  uint32_t cp = b0 & (0x7Fu >> len);
  // The lead byte must carry the prefix for `len`: for two bytes, b0 >> 5 must equal 7 - 1 = 6,
  // binary 110.
  if (static_cast<uint32_t>(b0 >> (7 - len)) != (0xFFu >> (7 - len)) - 1) return std::nullopt;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  constexpr uint32_t kShortest[5] = {0, 0, 0x80, 0x800, 0x10000};
  // Without this, C0 A0 would decode to 0x20 and be stripped as a space.
  if (cp < kShortest[len]) return std::nullopt;  // overlong
  return cp;
}

// Judges by the lead byte alone; 0 means a byte that cannot start a sequence, such as a
// continuation byte.
size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// Strips Unicode White_Space from both ends (bytes that are not well-formed
// UTF-8 are never white space).
std::string_view trim(std::string_view s) {
  // Returns a view into the caller's text, so that text must outlive the result. Each pass removes
  // one whole character, and the loop ends at the first one that is not white space.
  for (;;) {
    if (s.empty()) return s;
    const size_t len = sequence_length(static_cast<unsigned char>(s.front()));
    if (len == 0 || len > s.size()) break;
    const auto cp = decode(s, 0, len);
    if (!cp || !is_white_space(*cp)) break;
    s.remove_prefix(len);
  }
  for (;;) {
    if (s.empty()) return s;
    // From the back the lead byte has to be found first, so this steps over at most three
    // continuation bytes. For 43 E3 80 80 it moves from index 3 to 1, and the three bytes from
    // there are U+3000, which is removed.
    size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const size_t len = s.size() - start;
    if (sequence_length(static_cast<unsigned char>(s[start])) != len) break;
    const auto cp = decode(s, start, len);
    if (!cp || !is_white_space(*cp)) break;
    s.remove_suffix(len);
  }
  return s;
}

// Matches do not overlap and empty pieces are kept, so n separators give n + 1 pieces and the
// result is never empty.
std::vector<std::string> split(std::string_view s, std::string_view separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    const size_t at = s.find(separator, start);
    if (at == std::string_view::npos) break;
    pieces.emplace_back(s.substr(start, at - start));
    start = at + separator.size();
  }
  pieces.emplace_back(s.substr(start));
  return pieces;
}

// "+12" or "12", fitting 64 bits.
std::optional<uint64_t> map_number(std::string_view text) {
  // std::from_chars accepts no leading '+', so it is removed here. The digit test refuses any
  // further sign, and a value above 64 bits comes back as an error code.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Drops the ordinals, so two sides compare equal when they use the same numbers, wherever the
// atoms stand. The ordered set also lists them ascending in the message.
std::set<uint64_t> keys(const AtomMapTable& table) {
  std::set<uint64_t> out;
  for (const auto& [k, v] : table) out.insert(k);
  return out;
}

// Doubled braces are literal in a format string: the set 1, 2 prints as {1, 2}.
std::string braced(const std::set<uint64_t>& s) { return fmt::format("{{{}}}", fmt::join(s, ", ")); }

}  // namespace

// Walks the text once, counting each bracket as one atom. In "[C:1]O[N:2]" the ordinals are 0, 1
// and 2, so the table holds 1 → 0 and 2 → 2.
std::expected<AtomMapTable, std::string> collect_atom_maps(std::string_view side) {
  AtomMapTable table;
  size_t ordinal = 0;
  size_t i = 0;
  while (i < side.size()) {
    const char c = side[i];
    if (c != '[') {
      // A two-letter symbol such as Cl counts once, through its uppercase letter.
      if ((c >= 'A' && c <= 'Z') || c == 'c' || c == 'n' || c == 'o' || c == 's') ++ordinal;
      ++i;
      continue;
    }
    size_t last = side.find(']', i + 1);
    if (last == std::string_view::npos) last = side.size() - 1;
    const std::string_view bracket = side.substr(i, last - i + 1);
    // The map number follows the last colon, since a colon may also occur earlier in the bracket,
    // as the aromatic bond in "[$(c:c):1]" does.
    const size_t colon = bracket.rfind(':');
    if (colon != std::string_view::npos && colon + 1 < bracket.size()) {
      // Text after the colon that is not a number leaves the atom unmapped instead of failing, and
      // the atom still takes an ordinal.
      if (auto number = map_number(bracket.substr(colon + 1, bracket.size() - 1 - (colon + 1)))) {
        if (table.contains(*number))
          return std::unexpected(fmt::format("duplicate atom map :{} in pattern '{}'", *number, side));
        table.emplace(*number, ordinal);
      }
    }
    ++ordinal;
    i = last + 1;
  }
  return table;
}

std::expected<SmirksTransform, std::string> parse_smirks(std::string_view smirks) {
  const auto sides = split(smirks, ">>");
  // Text without ">>" gives one piece and "A>>B>>C" gives three; both are refused.
  if (sides.size() != 2) return std::unexpected(std::string("SMIRKS must contain exactly one '>>' separator"));
  const std::string_view reactant = trim(sides[0]);
  const std::string_view product = trim(sides[1]);
  if (reactant.empty() || product.empty())
    return std::unexpected(std::string("SMIRKS reactant and product parts must be non-empty"));
  auto reactant_maps = collect_atom_maps(reactant);
  if (!reactant_maps) return std::unexpected(std::move(reactant_maps.error()));
  auto product_maps = collect_atom_maps(product);
  if (!product_maps) return std::unexpected(std::move(product_maps.error()));
  const auto r = keys(*reactant_maps), p = keys(*product_maps);
  // Each side has already been checked for duplicates, so equal sets mean that every number occurs
  // once on both. "[C:1][O:2]>>[C:1]" fails with {1, 2} against {1}, while two sides without any
  // maps pass.
  if (r != p)
    return std::unexpected(
        fmt::format("SMIRKS atom maps are not bijective: reactant maps {} vs product maps {}", braced(r), braced(p)));
  // Only the sides were trimmed, not the components, so white space around an inner '.' stays in
  // the pieces.
  return SmirksTransform{split(reactant, "."), split(product, "."), std::string(smirks)};
}

}  // namespace tessanor::chem::smirks
