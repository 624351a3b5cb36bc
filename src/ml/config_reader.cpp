// MlffConfig::deserialize: a streaming reader on nlohmann/json's SAX events.
// The DOM would silently keep one of two duplicate keys; the events let every
// field be checked once, in document order, with the position of the event.
// Nothing here recurses: the schema is a fixed stack of frames and an unknown
// value of any depth is skipped with a counter.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/platform/checked.hpp"
#include "base/platform/echo.hpp"
#include "ml/config.hpp"

namespace tessanor::ml {

namespace {

// ---- input with a read position ----

// Reports how many characters the JSON lexer has taken, so that an event can
// be located (the lexer reads at most one character ahead of a token).
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  // Copies share one counter through the pointer, so the lexer may copy the iterator and the
  // reader still sees the live count.
  CountingIterator(const char* p, size_t* consumed) : p_(p), consumed_(consumed) {}
  reference operator*() const { return *p_; }
  CountingIterator& operator++() {
    ++p_;
    ++*consumed_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const CountingIterator& o) const { return p_ == o.p_; }

 private:
  const char* p_ = nullptr;
  size_t* consumed_ = nullptr;
};

std::string at_position(std::string_view text, size_t consumed) {
  // A reported position can lie past the last character when the input ends early; clamping keeps
  // the loop inside the text.
  consumed = std::min(consumed, text.size());
  size_t line = 1;
  size_t line_start = 0;
  for (size_t k = 0; k < consumed; ++k)
    if (text[k] == '\n') ++line, line_start = k + 1;
  return fmt::format(" at line {} column {}", line, consumed - line_start);
}

// ---- texts of found and expected kinds ----

std::string float_text(double v) {
  std::array<char, 64> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  std::string s(buf.data(), res.ptr);
  // to_chars writes 3.0 as "3"; the suffix keeps a whole float distinct from an integer in
  // messages. Text that has a point or an exponent, such as 1e+30, stays as it is, and so do inf
  // and nan.
  if (std::isfinite(v) && s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// Text from the document inside a message, as every echo of user text.
using base::platform::echoed;

std::string quoted_text(const std::string& s) {
  std::string out = "\"";
  for (const char c : echoed(s)) {
    // Quotes are escaped after echoed() has run, so a quote inside the text cannot look like the
    // closing one.
    if (c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// What a value turned out to be.
struct Found {
  // A phrase that fits after "invalid type: ", such as "integer `5`" or "map".
  std::string text;
};

constexpr const char* kF64 = "f64";
constexpr const char* kUsize = "usize";
constexpr const char* kU8 = "u8";
constexpr const char* kSequence = "a sequence";
constexpr const char* kMap = "a map";
constexpr const char* kUnit = "unit";

// ---- the schema ----

enum class StructKind : uint8_t { Config, Params, Net, Layer };

// The position of a name in `fields` has three uses: the element order of the array form, the bit
// number in StructFrame::seen and the index that field_target switches on.
struct StructInfo {
  const char* name;
  std::span<const char* const> fields;
};

// Constant tables rather than vectors: a parse still running on another
// thread when the process exits must not find them destroyed.
constexpr const char* kConfigFields[] = {"aev_params", "element_nets"};
// This order must match the cases of field_target: 0 and 1 are numbers, 2 to 6 are lists, with
// angular_zetas handled by the default case.
constexpr const char* kParamsFields[] = {"radial_cutoff", "angular_cutoff", "radial_shifts", "radial_etas",
                                         "angular_shifts", "angular_etas", "angular_zetas"};
constexpr const char* kNetFields[] = {"layers"};
constexpr const char* kLayerFields[] = {"weights", "bias", "in_features", "out_features", "activation"};

const StructInfo& info(StructKind k) {
  static constexpr StructInfo config{"MlffConfig", kConfigFields};
  static constexpr StructInfo params{"SymmetryFunctionParams", kParamsFields};
  static constexpr StructInfo net{"InferenceNet", kNetFields};
  static constexpr StructInfo layer{"DenseLayer", kLayerFields};
  switch (k) {
    case StructKind::Config:
      return config;
    case StructKind::Params:
      return params;
    case StructKind::Net:
      return net;
    case StructKind::Layer:
      break;
  }
  return layer;
}

// What the next value must be, with where it goes.
struct Skip {};
// Targets and frames own nothing; their pointers lead into the MlffConfig being filled, which must
// stay in place during the parse.
struct F64Target {
  double* out;
};
struct UsizeTarget {
  size_t* out;
};
struct NumberListTarget {
  std::vector<double>* out;
};
struct LayerListTarget {
  std::vector<DenseLayer>* out;
};
struct NetMapTarget {
  std::unordered_map<uint8_t, InferenceNet>* out;
};
struct ActivationTarget {
  Activation* out;
};
struct UnitTarget {};
// `kind` is the only record of what `out` points to, and field_target casts by it, so the two must
// always be set together.
struct StructTarget {
  StructKind kind;
  void* out;  // MlffConfig*, SymmetryFunctionParams*, InferenceNet* or DenseLayer*
};
using Target = std::variant<Skip, F64Target, UsizeTarget, NumberListTarget, LayerListTarget, NetMapTarget,
                            ActivationTarget, UnitTarget, StructTarget>;

// Open containers.
struct StructFrame {
  StructKind kind;
  void* out;
  bool array_form;
  // Bit i stands for entry i of the field table; 32 bits are ample for the longest table, which
  // has seven entries.
  uint32_t seen = 0;      // object form: fields read so far
  size_t count = 0;       // array form: elements read so far
  Target pending = Skip{};  // object form: the target of the value after the key
};
struct NumberListFrame {
  std::vector<double>* out;
};
struct LayerListFrame {
  std::vector<DenseLayer>* out;
};
struct NetMapFrame {
  std::unordered_map<uint8_t, InferenceNet>* out;
  // Set by key() and used by next_target() to choose the map entry for the value that follows.
  uint8_t key = 0;
};
struct ActivationFrame {
  Activation* out;
  size_t keys = 0;
};
using Frame = std::variant<StructFrame, NumberListFrame, LayerListFrame, NetMapFrame, ActivationFrame>;

std::optional<Activation> variant_named(const std::string& s) {
  if (s == "Gelu") return Activation::Gelu;
  if (s == "Relu") return Activation::Relu;
  if (s == "Celu") return Activation::Celu;
  if (s == "Linear") return Activation::Linear;
  return std::nullopt;
}

std::string unknown_variant(const std::string& s) {
  return fmt::format("unknown variant `{}`, expected one of `Gelu`, `Relu`, `Celu`, `Linear`", echoed(s));
}

// The element number of an `element_nets` key, or the message refusing it.
std::expected<uint8_t, std::string> element_key(const std::string& key) {
  size_t p = 0;
  const bool negative = !key.empty() && key[0] == '-';
  if (negative) ++p;
  const size_t digits_begin = p;
  while (p < key.size() && key[p] >= '0' && key[p] <= '9') ++p;
  const size_t digits = p - digits_begin;
  // JSON numbers have no leading zeros, so "06" falls through to the last message while "0" is
  // accepted.
  const bool leading_zero = digits > 1 && key[digits_begin] == '0';
  if (digits > 0 && !leading_zero && p == key.size()) {
    const std::string_view text(key.data() + digits_begin, digits);
    uint64_t v = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    const bool fits = res.ec == std::errc{};
    // "-0" counts as 0, but "-1", "256" and digits too long for 64 bits all end in the invalid
    // value message below.
    if (fits && (v == 0 || !negative) && v <= 255) return static_cast<uint8_t>(v);
    return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", echoed(key), kU8));
  }
  // A complete JSON number with a fraction or an exponent: a float, not a u8.
  if (digits > 0 && !leading_zero && p < key.size() && (key[p] == '.' || key[p] == 'e' || key[p] == 'E')) {
    // Checks the rest against the JSON number grammar, where a point and an exponent each need at
    // least one digit. "6.0" and "6e1" are reported as floating point, while "6." and "6e" get the
    // general message.
    size_t q = p;
    bool ok = true;
    if (key[q] == '.') {
      ++q;
      const size_t f = q;
      while (q < key.size() && key[q] >= '0' && key[q] <= '9') ++q;
      ok = q > f;
    }
    if (ok && q < key.size() && (key[q] == 'e' || key[q] == 'E')) {
      ++q;
      if (q < key.size() && (key[q] == '+' || key[q] == '-')) ++q;
      const size_t e = q;
      while (q < key.size() && key[q] >= '0' && key[q] <= '9') ++q;
      ok = q > e;
    }
    if (ok && q == key.size()) {
      // The whole key has been matched by now, so strtod needs no end pointer; c_str() gives it
      // the terminator it relies on.
      const double value = std::strtod(key.c_str(), nullptr);
      return std::unexpected(fmt::format("invalid type: floating point `{}`, expected {}", float_text(value), kU8));
    }
  }
  return std::unexpected("invalid value: expected key to be a number in quotes");
}

// Syntax errors in the reader's own words; the two that non-finite floats of
// json.dumps produce (NaN/Infinity, -Infinity) read "expected value" and
// "invalid number".
std::string syntax_message(const nlohmann::json::exception& e, bool at_end) {
  std::string what = e.what();
  // nlohmann uses id 406 for a number too large for a double, such as 1e999. This is an
  // out_of_range exception, not a syntax error, so it is told apart by id.
  if (e.id == 406) return "number out of range";
  // "unexpected end of input" contains "expected end of input", so the longer phrase must be ruled
  // out before the shorter one may mean trailing characters.
  const bool unexpected_end = what.find("unexpected end of input") != std::string::npos;
  if (!unexpected_end && what.find("expected end of input") != std::string::npos) return "trailing characters";
  // Tested before "invalid number" so that a document ending in a bare "-" is reported as
  // incomplete.
  if (at_end || unexpected_end) return "EOF while parsing a value";
  if (what.find("invalid number") != std::string::npos) return "invalid number";
  if (what.find("invalid literal") != std::string::npos) return "expected value";
  // nlohmann's own words, without the raw token it quotes after "last read"
  // (which may hold any bytes of the input).
  const size_t last_read = what.find("; last read: '");
  if (last_read != std::string::npos) {
    // The search runs from the back because the quoted token may itself contain this phrase. The
    // erased part ends with the closing quote: "x; last read: 'ab'; expected y" becomes "x;
    // expected y". Without an expected clause everything from "; last read" on goes.
    const size_t expected = what.rfind("'; expected ");
    what.erase(last_read, expected != std::string::npos && expected > last_read ? expected + 1 - last_read
                                                                                  : std::string::npos);
  }
  const std::string marker = "syntax error while parsing ";
  const size_t at = what.find(marker);
  if (at != std::string::npos) {
    // The text before the dash names the context being parsed, as in "syntax error while parsing
    // value - ..."; only the reason after it is kept.
    const size_t dash = what.find(" - ", at);
    if (dash != std::string::npos) return what.substr(dash + 3);
    return what.substr(at);
  }
  const size_t colon = what.find(": ");
  return colon == std::string::npos ? what : what.substr(colon + 2);
}

// Turns the parser's events into writes to the configuration. Each value that starts asks
// next_target() what it must be and where it goes; scalars are stored at once, containers push a
// frame, and the matching end event checks and pops it. A handler that returns false stops the
// parse, with the reason in error_.
class Reader : public nlohmann::json_sax<nlohmann::json> {
 public:
  Reader(std::string_view text, const size_t* consumed, MlffConfig* out) : text_(text), consumed_(consumed) {
    root_ = StructTarget{StructKind::Config, out};
  }

  const std::optional<std::string>& error() const { return error_; }
  bool finished() const { return finished_; }

  bool null() override { return scalar(Found{"null"}, Scalar::Null); }
  bool boolean(bool v) override { return scalar(Found{fmt::format("boolean `{}`", v)}, Scalar::Bool); }
  // nlohmann sends integers written with a minus sign here, -0 included, and the others to
  // number_unsigned. Integers too large for 64 bits arrive as floats.
  bool number_integer(number_integer_t v) override {
    value_i_ = v;
    return scalar(Found{fmt::format("integer `{}`", v)}, Scalar::Negative);
  }
  bool number_unsigned(number_unsigned_t v) override {
    value_u_ = v;
    return scalar(Found{fmt::format("integer `{}`", v)}, Scalar::Unsigned);
  }
  bool number_float(number_float_t v, const string_t&) override {
    value_f_ = v;
    return scalar(Found{fmt::format("floating point `{}`", float_text(v))}, Scalar::Float);
  }
  bool string(string_t& v) override {
    // The string belongs to the parser, so the pointer is good only during this event; scalar()
    // reads it before returning.
    value_s_ = &v;
    return scalar(Found{"string " + quoted_text(v)}, Scalar::String);
  }
  // JSON text has no binary values; the SAX interface requires the override.
  bool binary(binary_t&) override { return fail("invalid type: byte array"); }

  bool start_object(std::size_t) override {
    // Inside a skipped value a nested container only raises the counter, so no frame is pushed and
    // no target is used up.
    if (skip_depth_ > 0) return ++skip_depth_, true;
    const Target t = next_target();
    // next_target() returns Skip on failure as well, so without this check a refused value would
    // be skipped as if it were an unknown one.
    if (error_) return false;
    return std::visit(
        [&](const auto& target) -> bool {
          using T = std::decay_t<decltype(target)>;
          if constexpr (std::is_same_v<T, Skip>) {
            // Counts this container itself, so the end event that brings the counter back to 0 is
            // its own.
            skip_depth_ = 1;
            return true;
          } else if constexpr (std::is_same_v<T, StructTarget>) {
            frames_.push_back(StructFrame{target.kind, target.out, false});
            return true;
          } else if constexpr (std::is_same_v<T, NetMapTarget>) {
            target.out->clear();
            frames_.push_back(NetMapFrame{target.out});
            return true;
          } else if constexpr (std::is_same_v<T, ActivationTarget>) {
            frames_.push_back(ActivationFrame{target.out});
            return true;
          } else {
            // Numbers, lists and the null of an activation object cannot be written as an object.
            return wrong_kind(Found{"map"}, t);
          }
        },
        t);
  }

  bool start_array(std::size_t) override {
    if (skip_depth_ > 0) return ++skip_depth_, true;
    const Target t = next_target();
    if (error_) return false;
    return std::visit(
        [&](const auto& target) -> bool {
          using T = std::decay_t<decltype(target)>;
          if constexpr (std::is_same_v<T, Skip>) {
            skip_depth_ = 1;
            return true;
          } else if constexpr (std::is_same_v<T, StructTarget>) {
            // In array form no key events come; next_target() picks each field by its position.
            frames_.push_back(StructFrame{target.kind, target.out, true});
            return true;
          } else if constexpr (std::is_same_v<T, NumberListTarget>) {
            target.out->clear();
            frames_.push_back(NumberListFrame{target.out});
            return true;
          } else if constexpr (std::is_same_v<T, LayerListTarget>) {
            target.out->clear();
            frames_.push_back(LayerListFrame{target.out});
            return true;
          } else if constexpr (std::is_same_v<T, ActivationTarget>) {
            // An activation is either a string or an object with one key, and has no array form.
            return fail("expected value");
          } else {
            return wrong_kind(Found{"sequence"}, t);
          }
        },
        t);
  }

  bool key(string_t& k) override {
    if (skip_depth_ > 0) return true;
    // A key comes only inside an object, and start_object either began a skip or pushed a frame,
    // so the stack is not empty here.
    Frame& top = frames_.back();
    if (auto* s = std::get_if<StructFrame>(&top)) {
      const auto& fields = info(s->kind).fields;
      const auto it = std::find_if(fields.begin(), fields.end(), [&](const char* f) { return k == f; });
      if (it == fields.end()) {
        // An unknown key leaves no mark in `seen`, so it may be repeated; its value of whatever
        // kind is dropped.
        s->pending = Skip{};
        return true;
      }
      const size_t index = static_cast<size_t>(it - fields.begin());
      // Refused at the key, before the second value can overwrite the first.
      if (s->seen & (1u << index)) return fail(fmt::format("duplicate field `{}`", k));
      s->seen |= 1u << index;
      s->pending = field_target(*s, index);
      return true;
    }
    if (auto* m = std::get_if<NetMapFrame>(&top)) {
      auto z = element_key(k);
      if (!z) return fail(std::move(z.error()));
      m->key = *z;
      return true;
    }
    // The object form of an activation, such as {"Gelu": null}: the key carries the choice and is
    // stored right away, and next_target() then demands null as its value. A second key is
    // refused.
    auto& a = std::get<ActivationFrame>(top);
    if (a.keys++ > 0) return fail("expected value");
    const auto v = variant_named(k);
    if (!v) return fail(unknown_variant(k));
    *a.out = *v;
    return true;
  }

  bool end_object() override {
    if (skip_depth_ > 0) return --skip_depth_, after_value();
    Frame& top = frames_.back();
    if (auto* s = std::get_if<StructFrame>(&top)) {
      const auto& fields = info(s->kind).fields;
      // The first missing field in table order is the one reported, whatever order the document
      // used.
      for (size_t f = 0; f < fields.size(); ++f)
        if (!(s->seen & (1u << f))) return fail(fmt::format("missing field `{}`", fields[f]));
    } else if (auto* a = std::get_if<ActivationFrame>(&top)) {
      // An empty object names no activation.
      if (a->keys == 0) return fail("expected value");
    }
    frames_.pop_back();
    return after_value();
  }

  bool end_array() override {
    if (skip_depth_ > 0) return --skip_depth_, after_value();
    Frame& top = frames_.back();
    if (auto* s = std::get_if<StructFrame>(&top)) {
      const auto& i = info(s->kind);
      // Only short arrays reach this point, as next_target() refuses an extra element when it
      // starts. For the parameters, [5.2] gives "invalid length 1, expected struct
      // SymmetryFunctionParams with 7 elements".
      if (s->count < i.fields.size())
        return fail(fmt::format("invalid length {}, expected struct {} with {} element{}", s->count, i.name,
                                i.fields.size(), i.fields.size() == 1 ? "" : "s"));
    }
    frames_.pop_back();
    return after_value();
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::json::exception& e) override {
    // The input ended inside a token (an open string, a bare "-"): the
    // document is incomplete rather than wrong.
    if (!error_) error_ = syntax_message(e, position >= text_.size() && e.id == 101) + at_position(text_, position);
    return false;
  }

 private:
  // Tells scalar() which event called it and so which of the value_ members is current.
  enum class Scalar : uint8_t { Null, Bool, Negative, Unsigned, Float, String };

  // Keeps the first error only and adds the position reached by the lexer. It returns false so
  // that a handler can end the parse with `return fail(...)`.
  bool fail(std::string message) {
    if (!error_) error_ = std::move(message) + at_position(text_, *consumed_);
    return false;
  }

  // A value ended: the document is complete once the root value is.
  bool after_value() {
    // Must run after the frame is popped or the counter lowered; otherwise the end of the root
    // value would go unnoticed.
    if (frames_.empty() && skip_depth_ == 0) finished_ = true;
    return true;
  }

  // Maps a field table index to the member it fills. The cast of `out` relies on the kind set when
  // the frame was pushed.
  Target field_target(StructFrame& s, size_t index) {
    switch (s.kind) {
      case StructKind::Config: {
        auto* c = static_cast<MlffConfig*>(s.out);
        if (index == 0) return StructTarget{StructKind::Params, &c->aev_params};
        return NetMapTarget{&c->element_nets};
      }
      case StructKind::Params: {
        auto* p = static_cast<SymmetryFunctionParams*>(s.out);
        switch (index) {
          case 0:
            return F64Target{&p->radial_cutoff};
          case 1:
            return F64Target{&p->angular_cutoff};
          case 2:
            return NumberListTarget{&p->radial_shifts};
          case 3:
            return NumberListTarget{&p->radial_etas};
          case 4:
            return NumberListTarget{&p->angular_shifts};
          case 5:
            return NumberListTarget{&p->angular_etas};
          default:
            return NumberListTarget{&p->angular_zetas};
        }
      }
      case StructKind::Net:
        return LayerListTarget{&static_cast<InferenceNet*>(s.out)->layers};
      case StructKind::Layer:
        break;
    }
    auto* l = static_cast<DenseLayer*>(s.out);
    switch (index) {
      case 0:
        return NumberListTarget{&l->weights};
      case 1:
        return NumberListTarget{&l->bias};
      case 2:
        return UsizeTarget{&l->in_features};
      case 3:
        return UsizeTarget{&l->out_features};
      default:
        return ActivationTarget{&l->activation};
    }
  }

  // The target of the value that starts now; sets the error when the
  // container cannot take another value.
  Target next_target() {
    if (frames_.empty()) return std::exchange(root_, Target{Skip{}});
    Frame& top = frames_.back();
    if (auto* s = std::get_if<StructFrame>(&top)) {
      // Taking the pending target leaves Skip behind, so one key never directs two values to the
      // same member.
      if (!s->array_form) return std::exchange(s->pending, Target{Skip{}});
      const size_t n_fields = info(s->kind).fields.size();
      // Too many elements are caught as the extra one starts, since field_target() would send any
      // index past the table to its default case.
      if (s->count >= n_fields) {
        fail("trailing characters");
        return Skip{};
      }
      const size_t index = s->count++;
      s->seen |= 1u << index;
      return field_target(*s, index);
    }
    if (auto* l = std::get_if<NumberListFrame>(&top)) {
      // The slot is added first and filled by the same event, so the pointer is used before
      // another push_back can move the elements.
      l->out->push_back(0.0);
      return F64Target{&l->out->back()};
    }
    if (auto* l = std::get_if<LayerListFrame>(&top)) {
      // The pointer stays good while this layer is open: the next emplace_back can come only after
      // the layer's frame has been popped.
      l->out->emplace_back();
      return StructTarget{StructKind::Layer, &l->out->back()};
    }
    if (auto* m = std::get_if<NetMapFrame>(&top)) {
      // A repeated key: the later entry replaces the earlier one.
      InferenceNet& net = (*m->out)[m->key];
      // Resetting drops the layers of the earlier entry. References to unordered_map elements
      // survive rehashing, so the pointer holds while the net is read.
      net = InferenceNet{};
      return StructTarget{StructKind::Net, &net};
    }
    return UnitTarget{};  // the value of an activation object
  }

  static std::string expected_text(const Target& t) {
    return std::visit(
        [](const auto& target) -> std::string {
          using T = std::decay_t<decltype(target)>;
          if constexpr (std::is_same_v<T, F64Target>) return kF64;
          if constexpr (std::is_same_v<T, UsizeTarget>) return kUsize;
          if constexpr (std::is_same_v<T, NumberListTarget> || std::is_same_v<T, LayerListTarget>) return kSequence;
          if constexpr (std::is_same_v<T, NetMapTarget>) return kMap;
          if constexpr (std::is_same_v<T, UnitTarget>) return kUnit;
          if constexpr (std::is_same_v<T, StructTarget>) return fmt::format("struct {}", info(target.kind).name);
          // Skip and activation targets end here; their callers deal with them before wrong_kind()
          // is reached.
          return "";
        },
        t);
  }

  bool wrong_kind(const Found& found, const Target& t) {
    // For a string given as radial_cutoff this reads: invalid type: string "x", expected f64.
    return fail(fmt::format("invalid type: {}, expected {}", found.text, expected_text(t)));
  }

  bool scalar(const Found& found, Scalar kind) {
    if (skip_depth_ > 0) return true;
    const Target t = next_target();
    if (error_) return false;
    if (const auto* f = std::get_if<F64Target>(&t)) {
      switch (kind) {
        // Integers are accepted for float fields, so 5 is stored as 5.0; beyond 2^53 the
        // conversion may round.
        case Scalar::Negative:
          *f->out = static_cast<double>(value_i_);
          return after_value();
        case Scalar::Unsigned:
          *f->out = static_cast<double>(value_u_);
          return after_value();
        case Scalar::Float:
          *f->out = value_f_;
          return after_value();
        default:
          return wrong_kind(found, t);
      }
    }
    if (const auto* u = std::get_if<UsizeTarget>(&t)) {
      // The comparison matters where size_t is narrower than 64 bits. A float is refused even when
      // whole, so 384.0 is no valid width.
      if (kind == Scalar::Unsigned && value_u_ <= std::numeric_limits<size_t>::max()) {
        *u->out = static_cast<size_t>(value_u_);
        return after_value();
      }
      // A negative integer has the right type but a value out of range, hence "invalid value"
      // instead of "invalid type".
      if (kind == Scalar::Negative) return fail(fmt::format("invalid value: {}, expected {}", found.text, kUsize));
      return wrong_kind(found, t);
    }
    if (const auto* a = std::get_if<ActivationTarget>(&t)) {
      if (kind != Scalar::String) return fail("expected value");
      const auto v = variant_named(*value_s_);
      if (!v) return fail(unknown_variant(*value_s_));
      *a->out = *v;
      return after_value();
    }
    if (std::holds_alternative<UnitTarget>(t)) {
      if (kind == Scalar::Null) return after_value();
      return wrong_kind(found, t);
    }
    if (std::holds_alternative<Skip>(t)) return after_value();
    // What remains are lists, the network map and structures, none of which can be given as a
    // scalar.
    return wrong_kind(found, t);
  }

  std::string_view text_;
  // The counter that the iterators advance, read when an error needs its position.
  const size_t* consumed_;
  Target root_;
  // Never deeper than six frames: configuration, network map, network, layer list, layer, and a
  // number list or activation.
  std::vector<Frame> frames_;
  // Open containers inside the value being skipped; 0 when nothing is skipped.
  size_t skip_depth_ = 0;
  bool finished_ = false;
  std::optional<std::string> error_;
  // Only the member that matches the kind of the current event is meaningful; the others keep
  // values from earlier events.
  int64_t value_i_ = 0;
  uint64_t value_u_ = 0;
  double value_f_ = 0.0;
  const std::string* value_s_ = nullptr;
};

// Returns a message when the request is too large and nothing when it is acceptable. With 16
// radial shifts, 1 radial eta and 4×1×8 angular values the total is 16 + 32 = 48 entries. A
// product or sum that checked arithmetic cannot give counts as over the limit.
std::optional<std::string> check_descriptor_size(const SymmetryFunctionParams& p) {
  const auto radial = base::platform::checked_mul(p.radial_shifts.size(), p.radial_etas.size());
  auto angular = base::platform::checked_mul(p.angular_shifts.size(), p.angular_etas.size());
  if (angular) angular = base::platform::checked_mul(*angular, p.angular_zetas.size());
  const auto total = radial && angular ? base::platform::checked_add(*radial, *angular) : std::nullopt;
  if (total && *total <= kMaxDescriptorLength) return std::nullopt;
  return fmt::format(
      "aev_params ask for {}×{} radial and {}×{}×{} angular descriptor entries per atom; the limit is {} in all",
      p.radial_shifts.size(), p.radial_etas.size(), p.angular_shifts.size(), p.angular_etas.size(),
      p.angular_zetas.size(), kMaxDescriptorLength);
}

}  // namespace

std::expected<MlffConfig, std::string> MlffConfig::deserialize(std::string_view text) {
  // The reader and the iterators point to `config` and `consumed`, so both are declared first and
  // outlive them.
  MlffConfig config;
  size_t consumed = 0;
  Reader reader(text, &consumed, &config);
  const CountingIterator first(text.data(), &consumed);
  const CountingIterator last(text.data() + text.size(), &consumed);
  // The last two arguments make the parser refuse text after the root value and treat comments as
  // syntax errors.
  const bool ok = nlohmann::json::sax_parse(first, last, &reader, nlohmann::json::input_format_t::json, true, false);
  // Looked at before `ok`, which is false for the same failures but carries no message.
  if (reader.error()) return std::unexpected(*reader.error());
  if (!ok || !reader.finished()) return std::unexpected("EOF while parsing a value" + at_position(text, consumed));
  // Runs after the parse because the lists may come in any order and their lengths are final only
  // then.
  if (auto message = check_descriptor_size(config.aev_params)) return std::unexpected(std::move(*message));
  return config;
}

}  // namespace tessanor::ml
