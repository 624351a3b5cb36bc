#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "chem/smarts/pattern.hpp"

namespace tessanor::chem::smarts {
namespace {

const char* kind_name(AtomQueryKind k) {
  switch (k) {
    case AtomQueryKind::Any: return "Any";
    case AtomQueryKind::AliphaticElement: return "AliphaticElement";
    case AtomQueryKind::AromaticElement: return "AromaticElement";
    case AtomQueryKind::Aromatic: return "Aromatic";
    case AtomQueryKind::Aliphatic: return "Aliphatic";
    case AtomQueryKind::AtomicNumber: return "AtomicNumber";
    case AtomQueryKind::HydrogenCount: return "HydrogenCount";
    case AtomQueryKind::TotalConnections: return "TotalConnections";
    case AtomQueryKind::HeavyDegree: return "HeavyDegree";
    case AtomQueryKind::RingConnectivity: return "RingConnectivity";
    case AtomQueryKind::InRing: return "InRing";
    case AtomQueryKind::RingSize: return "RingSize";
    case AtomQueryKind::RingSizeRange: return "RingSizeRange";
    case AtomQueryKind::RingSizeAtLeast: return "RingSizeAtLeast";
    case AtomQueryKind::Charge: return "Charge";
    case AtomQueryKind::Hybrid: return "Hybrid";
    case AtomQueryKind::LonePairs: return "LonePairs";
    case AtomQueryKind::RingCount: return "RingCount";
    case AtomQueryKind::ChiralTag: return "ChiralTag";
    case AtomQueryKind::Recursive: return "Recursive";
    case AtomQueryKind::And: return "And";
    case AtomQueryKind::Or: return "Or";
    case AtomQueryKind::Not: return "Not";
  }
  return "?";
}

const char* kind_name(BondQueryKind k) {
  switch (k) {
    case BondQueryKind::Single: return "Single";
    case BondQueryKind::Double: return "Double";
    case BondQueryKind::Triple: return "Triple";
    case BondQueryKind::Aromatic: return "Aromatic";
    case BondQueryKind::Any: return "Any";
    case BondQueryKind::Ring: return "Ring";
    case BondQueryKind::NotRing: return "NotRing";
    case BondQueryKind::RingSize: return "RingSize";
    case BondQueryKind::Default: return "Default";
    case BondQueryKind::And: return "And";
    case BondQueryKind::Or: return "Or";
    case BondQueryKind::Not: return "Not";
  }
  return "?";
}

std::string show(const SmartsPattern& p);

std::string show(const AtomQuery& q) {
  std::string out = kind_name(q.kind);
  switch (q.kind) {
    case AtomQueryKind::Any:
    case AtomQueryKind::Aromatic:
    case AtomQueryKind::Aliphatic:
    case AtomQueryKind::InRing: return out;
    case AtomQueryKind::RingSizeRange: return fmt::format("{}({},{})", out, q.value, q.upper);
    case AtomQueryKind::Charge: return fmt::format("{}({})", out, q.charge);
    case AtomQueryKind::ChiralTag: return out + (q.chirality == Chirality::Clockwise ? "(@@)" : "(@)");
    case AtomQueryKind::Recursive: return out + "{" + show(*q.pattern) + "}";
    case AtomQueryKind::And:
    case AtomQueryKind::Or:
    case AtomQueryKind::Not: {
      out += "(";
      for (size_t i = 0; i < q.members.size(); ++i) out += (i ? "," : "") + show(q.members[i]);
      return out + ")";
    }
    default: return fmt::format("{}({})", out, q.value);
  }
}

std::string show(const BondQuery& q) {
  std::string out = kind_name(q.kind);
  if (q.kind == BondQueryKind::RingSize) return fmt::format("{}({},{})", out, q.value, q.upper);
  if (q.members.empty()) return out;
  out += "(";
  for (size_t i = 0; i < q.members.size(); ++i) out += (i ? "," : "") + show(q.members[i]);
  return out + ")";
}

// "atom | atom ; bond(first,second) bond(...)"
std::string show(const SmartsPattern& p) {
  std::string out;
  for (size_t i = 0; i < p.atoms.size(); ++i) {
    out += (i ? " | " : "") + show(p.atoms[i].query);
    if (p.atoms[i].map) out += fmt::format(":{}", *p.atoms[i].map);
  }
  out += " ;";
  for (const auto& b : p.bonds) out += fmt::format(" {}({},{})", show(b.query), b.first, b.second);
  return out;
}

struct ShapeCase {
  std::string smarts;
  std::string expected;
};

class SmartsShape : public testing::TestWithParam<ShapeCase> {};

TEST_P(SmartsShape, CompilesToQueryTree) {
  auto p = parse_smarts(GetParam().smarts);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(show(*p), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, SmartsShape,
    testing::Values(
        ShapeCase{"", " ;"}, ShapeCase{"C1CC1", "AliphaticElement(6) | AliphaticElement(6) | AliphaticElement(6) ; "
                                                "Default(0,1) Default(1,2) Default(0,2)"},
        // A bond written at either ring digit is the ring bond's.
        ShapeCase{"C~1CC1", "AliphaticElement(6) | AliphaticElement(6) | AliphaticElement(6) ; "
                            "Default(0,1) Default(1,2) Any(0,2)"},
        ShapeCase{"C1CC=1", "AliphaticElement(6) | AliphaticElement(6) | AliphaticElement(6) ; "
                            "Default(0,1) Default(1,2) Double(0,2)"},
        ShapeCase{"-C", "AliphaticElement(6) ;"},
        ShapeCase{"C(=O)O", "AliphaticElement(6) | AliphaticElement(8) | AliphaticElement(8) ; Double(0,1) Default(0,2)"},
        ShapeCase{"[C:1](=O)[OH:2]", "AliphaticElement(6):1 | AliphaticElement(8) | "
                                     "And(AliphaticElement(8),HydrogenCount(1)):2 ; Double(0,1) Default(0,2)"},
        ShapeCase{"[H]", "HydrogenCount(1) ;"}, ShapeCase{"H", "AliphaticElement(1) ;"},
        ShapeCase{"[#1]", "AtomicNumber(1) ;"}, ShapeCase{"[]", "Any ;"},
        ShapeCase{"[C,]", "Or(AliphaticElement(6),Any) ;"}, ShapeCase{"[;C]", "And(Any,AliphaticElement(6)) ;"},
        ShapeCase{"[r{-6}]", "RingSizeRange(3,6) ;"}, ShapeCase{"[r{5-}]", "RingSizeAtLeast(5) ;"},
        ShapeCase{"[r{5-7}]", "RingSizeRange(5,7) ;"}, ShapeCase{"[r{6}]", "RingSize(6) ;"},
        ShapeCase{"[r5]", "RingSize(5) ;"}, ShapeCase{"[r]", "InRing ;"}, ShapeCase{"[R]", "InRing ;"},
        ShapeCase{"[R0]", "RingCount(0) ;"}, ShapeCase{"[R2]", "RingCount(2) ;"},
        ShapeCase{"[x2]", "RingConnectivity(2) ;"}, ShapeCase{"[X4]", "TotalConnections(4) ;"},
        ShapeCase{"[D]", "HeavyDegree(1) ;"}, ShapeCase{"[D3]", "HeavyDegree(3) ;"},
        ShapeCase{"[^2]", "Hybrid(2) ;"}, ShapeCase{"[L1]", "LonePairs(1) ;"}, ShapeCase{"[+]", "Charge(1) ;"},
        ShapeCase{"[-2]", "Charge(-2) ;"},
        ShapeCase{"[++]", "And(Charge(1),Charge(1)) ;"}, ShapeCase{"[N+0]", "And(AliphaticElement(7),Charge(0)) ;"},
        ShapeCase{"[C@]", "And(AliphaticElement(6),ChiralTag(@)) ;"},
        ShapeCase{"[C@@H]", "And(AliphaticElement(6),ChiralTag(@@),HydrogenCount(1)) ;"},
        ShapeCase{"[Cl,Br,I]", "Or(AliphaticElement(17),AliphaticElement(35),AliphaticElement(53)) ;"},
        ShapeCase{"[c,n&H1]", "Or(AromaticElement(6),And(AromaticElement(7),HydrogenCount(1))) ;"},
        ShapeCase{"[!C;!c]", "And(Not(AliphaticElement(6)),Not(AromaticElement(6))) ;"},
        ShapeCase{"[!!a]", "Not(Not(Aromatic)) ;"}, ShapeCase{"[*&A]", "And(Any,Aliphatic) ;"},
        ShapeCase{"[$(C=O)]", "Recursive{AliphaticElement(6) | AliphaticElement(8) ; Double(0,1)} ;"},
        ShapeCase{"[$(C(O))N]", "And(Recursive{AliphaticElement(6) | AliphaticElement(8) ; Default(0,1)},"
                                "AliphaticElement(7)) ;"},
        ShapeCase{"C-,=C", "AliphaticElement(6) | AliphaticElement(6) ; Or(Single,Double)(0,1)"},
        ShapeCase{"C!@;-C", "AliphaticElement(6) | AliphaticElement(6) ; And(NotRing,Single)(0,1)"},
        ShapeCase{"C!=C", "AliphaticElement(6) | AliphaticElement(6) ; Not(Double)(0,1)"},
        ShapeCase{"C!-,=C", "AliphaticElement(6) | AliphaticElement(6) ; Not(Or(Single,Double))(0,1)"},
        ShapeCase{"C-!=C", "AliphaticElement(6) | AliphaticElement(6) ; And(Single,Not(Double))(0,1)"},
        ShapeCase{"C!C", "AliphaticElement(6) | AliphaticElement(6) ; Not(Default)(0,1)"},
        ShapeCase{"C@=C", "AliphaticElement(6) | AliphaticElement(6) ; And(Ring,Double)(0,1)"},
        // The bond's own ring size, its range read as an atom's r{...}.
        ShapeCase{"C@{8-9}C", "AliphaticElement(6) | AliphaticElement(6) ; RingSize(8,9)(0,1)"},
        ShapeCase{"C@{6}C", "AliphaticElement(6) | AliphaticElement(6) ; RingSize(6,6)(0,1)"},
        ShapeCase{"C@{-5}C", "AliphaticElement(6) | AliphaticElement(6) ; RingSize(3,5)(0,1)"},
        ShapeCase{"C@{7-}C", "AliphaticElement(6) | AliphaticElement(6) ; RingSize(7,255)(0,1)"},
        ShapeCase{"C-;@{8-9}C", "AliphaticElement(6) | AliphaticElement(6) ; And(Single,RingSize(8,9))(0,1)"},
        ShapeCase{"C!@{8-9}C", "AliphaticElement(6) | AliphaticElement(6) ; Not(RingSize(8,9))(0,1)"},
        ShapeCase{"C-,,=;C", "AliphaticElement(6) | AliphaticElement(6) ; Or(Single,Double)(0,1)"},
        ShapeCase{"C~C", "AliphaticElement(6) | AliphaticElement(6) ; Any(0,1)"},
        ShapeCase{"C#N", "AliphaticElement(6) | AliphaticElement(7) ; Triple(0,1)"},
        ShapeCase{"c:c", "AromaticElement(6) | AromaticElement(6) ; Aromatic(0,1)"},
        ShapeCase{"BrCBCl", "AliphaticElement(35) | AliphaticElement(6) | AliphaticElement(5) | AliphaticElement(17) ; "
                            "Default(0,1) Default(1,2) Default(2,3)"},
        ShapeCase{"C(C)(C)C", "AliphaticElement(6) | AliphaticElement(6) | AliphaticElement(6) | AliphaticElement(6) ; "
                              "Default(0,1) Default(0,2) Default(0,3)"},
        ShapeCase{"(C)C", "AliphaticElement(6) | AliphaticElement(6) ;"},
        ShapeCase{"C12CC1C2", "AliphaticElement(6) | AliphaticElement(6) | AliphaticElement(6) | AliphaticElement(6) ; "
                              "Default(0,1) Default(1,2) Default(0,2) Default(2,3) Default(0,3)"},
        ShapeCase{"C(C1)C1", "AliphaticElement(6) | AliphaticElement(6) | AliphaticElement(6) ; "
                             "Default(0,1) Default(0,2) Default(1,2)"},
        // A bond written before a ring-closure digit is the ring bond's, at
        // either end; the closing end's wins.
        ShapeCase{"c1:c:c:1", "AromaticElement(6) | AromaticElement(6) | AromaticElement(6) ; "
                              "Aromatic(0,1) Aromatic(1,2) Aromatic(0,2)"},
        ShapeCase{"C=1CC1", "AliphaticElement(6) | AliphaticElement(6) | AliphaticElement(6) ; "
                            "Default(0,1) Default(1,2) Double(0,2)"},
        ShapeCase{"C=1CC#1", "AliphaticElement(6) | AliphaticElement(6) | AliphaticElement(6) ; "
                             "Default(0,1) Default(1,2) Triple(0,2)"},
        ShapeCase{"[C:255]", "AliphaticElement(6):255 ;"}, ShapeCase{"[#007]", "AtomicNumber(7) ;"}));

TEST(SmartsShape, EquivalentSpellingsCompileAlike) {
  EXPECT_EQ(*parse_smarts("[C&H2]"), *parse_smarts("[CH2]"));
  EXPECT_EQ(*parse_smarts("[$(C=O)]"), *parse_smarts("[$(C=O)]"));
  EXPECT_FALSE(*parse_smarts("[$(C=O)]") == *parse_smarts("[$(C-O)]"));
}

struct ErrorCase {
  std::string smarts;
  std::string message;
};

class SmartsError : public testing::TestWithParam<ErrorCase> {};

TEST_P(SmartsError, ReportsPositionedMessage) {
  auto p = parse_smarts(GetParam().smarts);
  ASSERT_FALSE(p) << GetParam().smarts;
  EXPECT_EQ(p.error(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, SmartsError,
    testing::Values(
        ErrorCase{"C-1", "unclosed ring bond 1 at pos 2"}, ErrorCase{"-1C", "unexpected atom char '1' at pos 1"}, ErrorCase{"C/C", "unexpected atom char '/' at pos 1"},
        ErrorCase{"C\\C", "unexpected atom char '\\' at pos 1"}, ErrorCase{"C=(C)", "unexpected atom char '(' at pos 2"},
        ErrorCase{"C=", "unexpected end"}, ErrorCase{"[C:1]=", "unexpected end"},
        ErrorCase{"C(C", "expected ')' at pos 2"}, ErrorCase{"C(C.C)", "expected ')' at pos 3"},
        ErrorCase{"[C", "expected ']' at pos 1"}, ErrorCase{"[C:1:2]", "expected ']' at pos 4"},
        ErrorCase{"[#]", "expected number at pos 2"}, ErrorCase{"[#", "expected number at pos 2"},
        ErrorCase{"[X]", "expected number at pos 2"}, ErrorCase{"[x]", "expected number at pos 2"},
        ErrorCase{"[^]", "expected number at pos 2"}, ErrorCase{"[L]", "expected number at pos 2"},
        ErrorCase{"[C:]", "expected number at pos 3"},
        ErrorCase{"[r{}]", "expected number at pos 3"}, ErrorCase{"[r{-}]", "expected number at pos 4"},
        ErrorCase{"[r{5-x}]", "expected number at pos 5"}, ErrorCase{"[r{5]", "expected '}' at pos 4"},
        ErrorCase{"[r{5", "expected '}' at pos 3"},
        ErrorCase{"C@{}C", "expected number at pos 3"}, ErrorCase{"C@{8-C", "expected number at pos 5"},
        ErrorCase{"C@{8C", "expected '}' at pos 4"}, ErrorCase{"C@{3-300}C", "number out of range at pos 5"},
        ErrorCase{"[Q]", "unexpected 'Q' at pos 1 in atom spec"},
        ErrorCase{"[Si]", "unexpected 'i' at pos 2 in atom spec"}, ErrorCase{"[!]", "unexpected ']' at pos 2 in atom spec"},
        ErrorCase{"[!", "unexpected end in atom spec"}, ErrorCase{"[#99999999999]", "number too large to fit in target type"},
        ErrorCase{"[#2147483648]", "number too large to fit in target type"},
        ErrorCase{"[$C]", "expected '(' at pos 2"}, ErrorCase{"[$", "expected '(' at pos 1"},
        ErrorCase{"[$(CC]", "expected ')' at pos 5"}, ErrorCase{"[$(C[Q])]", "unexpected 'Q' at pos 2 in atom spec"},
        ErrorCase{"C[$(C[$(C=)])]", "unexpected end"},
        // Text outside the grammar is refused, not silently dropped.
        ErrorCase{"CC.O", "unexpected '.' at pos 2"}, ErrorCase{"CC)O", "unexpected ')' at pos 2"},
        ErrorCase{"C%10CC%10", "unexpected '%' at pos 1"}, ErrorCase{"C C", "unexpected ' ' at pos 1"},
        ErrorCase{"CQ", "unexpected 'Q' at pos 1"}, ErrorCase{"C>>C", "unexpected '>' at pos 1"},
        ErrorCase{"[$(C.C)]", "unexpected '.' at pos 1"},
        ErrorCase{"C\xe9", "unexpected '\xc3\xa9' at pos 1"},
        ErrorCase{"[\xff]", "unexpected '\xc3\xbf' at pos 1 in atom spec"},
        ErrorCase{"C1C", "unclosed ring bond 1 at pos 1"}, ErrorCase{"C1CC2CC", "unclosed ring bond 1 at pos 1"},
        ErrorCase{"C2CC1CC2", "unclosed ring bond 1 at pos 4"}, ErrorCase{"[$(C1C)]", "unclosed ring bond 1 at pos 1"},
        // 8-bit payloads are range-checked rather than truncated.
        ErrorCase{"[#262]", "number out of range at pos 2"}, ErrorCase{"[C:257]", "number out of range at pos 3"},
        ErrorCase{"[X256]", "number out of range at pos 2"}, ErrorCase{"[r{3-300}]", "number out of range at pos 5"},
        ErrorCase{"[+128]", "number out of range at pos 2"}, ErrorCase{"[C-129]", "number out of range at pos 3"}));

TEST(SmartsError, EightBitRangeEdges) {
  EXPECT_EQ(show(*parse_smarts("[+127]")), "Charge(127) ;");
  EXPECT_EQ(show(*parse_smarts("[-128]")), "Charge(-128) ;");
  EXPECT_EQ(show(*parse_smarts("[#255]")), "AtomicNumber(255) ;");
}

TEST(SmartsError, DeepNestingIsRefusedNotOverflowed) {
  const size_t deep = kMaxNesting + 5;
  const std::string branches = "C" + std::string(deep, '(') + "C" + std::string(deep, ')');
  const std::string nots = "[" + std::string(deep, '!') + "C]";
  const std::string bond_nots = "C" + std::string(deep, '!') + "C";
  std::string recursive = "C";
  for (size_t i = 0; i < deep; ++i) recursive = "[$(" + recursive + ")]";
  for (const auto& text : {branches, nots, bond_nots, recursive}) {
    auto p = parse_smarts(text);
    ASSERT_FALSE(p);
    EXPECT_TRUE(p.error().starts_with("nesting deeper than 256 levels at pos ")) << p.error();
  }
  // Within the bound everything still parses.
  const size_t ok = kMaxNesting - 1;
  EXPECT_TRUE(parse_smarts("C" + std::string(ok, '(') + "C" + std::string(ok, ')')));
  EXPECT_TRUE(parse_smarts("[" + std::string(ok, '!') + "C]"));
}

}  // namespace
}  // namespace tessanor::chem::smarts
