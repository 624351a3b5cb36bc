// MMFF94 atom-typing rules: Halgren, J. Comput. Chem. 17, 490-519 (1996),
// Table III and the MMFFSYMB/MMFFDEF/MMFFAROM files; where the paper leaves a
// case open, the rows follow RDKit's MMFF typer, the independent
// implementation this one is checked against.
#include "forcefields/mmff94/typing_rules.hpp"

namespace tessanor::forcefields::mmff94::typing_rules {
namespace {

// Shared pieces of the patterns, spelled once.
// An atom of a five- or six-membered MMFF-aromatic ring.
#define A5 "$(*1:*:*:*:*:1)"
#define A6 "$(*1:*:*:*:*:*:1)"
// A five-ring heteroatom with a π lone pair: O, S, or N with three
// neighbours that is no N-oxide.
#define HETX "#8,#16,$([#7X3;!$(*~[#8X1])])"
// Such a heteroatom in the typed atom's five-membered aromatic ring, one bond
// away (alpha) or two (beta); AOS/BOS: the heteroatom is O or S.
#define ALPHA "$(*1:[" HETX "]:*:*:*:1)"
#define BETA "$(*1:*:[" HETX "]:*:*:1)"
#define AOS "$(*1:[#8,#16]:*:*:*:1)"
#define BOS "$(*1:*:[#8,#16]:*:*:1)"
// No alpha and beta heteroatom share a ring with the typed atom.
#define NOT_SAME_RING_AB "!$(*1:[" HETX "]:*:[" HETX "]:*:1);!$(*1:[" HETX "]:[" HETX "]:*:*:1)"
// An N with three neighbours that is no nitro or nitrate N.
#define N3 "#7X3;!$(*(~[#8])~[#8])"
// Bonded to S or P carrying two terminal O (sulfonamide), or to a cyano C.
#define NSO2 "$(*~[#15,#16](~[#8X1])~[#8X1])"
#define NCN "$(*~[#6]#[#7])"
// A carbon double-bonded to N, or aromatic-bonded to an N of one ring.
// Exactly two terminal O or two-connected N on a sulfur.
#define TWO_ON_S "$(*(~[#8X1,#7X2])~[#8X1,#7X2]);!$(*(~[#8X1,#7X2])(~[#8X1,#7X2])~[#8X1,#7X2])"
// A carbon double-bonded to N, or aromatic-bonded to an N of one ring.
#define C_EQ_N "$(*=[#7]),$(*:[#7;R1])"
// The carbon of an amidinium: not in an aromatic six-ring, three neighbours at
// most, C=N, with exactly two N of three neighbours, none with two, and one of
// them positive.
#define C_AMIDINIUM                                                                                         \
  "[#6;!" A6 ";!X4;" C_EQ_N ";$(*(~[" N3 "])~[" N3 "]);!$(*(~[" N3 "])(~[" N3 "])~[" N3 "]);!$(*=,:[#7X2]);" \
  "$(*~[#7X3;+])]"

constexpr TypeRule kHeavyAtomRules[] = {
    // Five-membered aromatic rings (MMFFAROM): positions relative to the
    // π-lone-pair heteroatom.
    {"[#6;a;" A5 ";!" BETA ";$(*(~[#7X3])~[#7X3]);!$(*(~[#7X3])(~[#7X3])~[#7X3]);$(*~[#7X3;" A5
     "]);$(*~[#7X3;+;!$(*~[#8X1])]);!$(*~[#7X3;" A6 "])]",
     "CIM+", 80},
    {"[#6;a;" A5 ";!" BETA ";$(*(~[#7X3;" A5 "])(~[#7X3;" A5 "])~[#7X3]);$(*~[#7X3;+;!$(*~[#8X1])]);!$(*~[#7X3;" A6
     "])]",
     "CIM+", 80},
    {"[#6;a;" A5 ";!" ALPHA ";!" BETA ";$(*~[!#6,!r6])]", "C5", 78},
    {"[#6;a;" A5 ";" ALPHA ";" BETA ";" NOT_SAME_RING_AB "]", "C5", 78},
    {"[#6;a;" A5 ";" ALPHA ";" BETA ";!" AOS ";!" BOS "]", "C5", 78},
    {"[#6;a;" A5 ";" ALPHA ";!" BETA "]", "C5A", 63},
    {"[#6;a;" A5 ";" AOS "]", "C5A", 63},
    {"[#6;a;" A5 ";" BETA ";!" ALPHA "]", "C5B", 64},
    {"[#6;a;" A5 ";" BOS "]", "C5B", 64},
    {"[#7;a;" A5 ";$(*~[#8X1])]", "N5OX", 82},
    {"[#7X3;a;" A5 ";!" ALPHA ";!" BETA "]", "NPYL", 39},
    {"[#7;a;" A5 ";!" ALPHA ";!" BETA "]", "N5M", 76},
    {"[#7X3;a;" A5 ";" ALPHA ";!" BETA "]", "NIM+", 81},
    {"[#7X3;a;" A5 ";" BETA ";!" ALPHA "]", "NIM+", 81},
    {"[#7;a;" A5 ";" ALPHA ";!" BETA "]", "N5A", 65},
    {"[#7;a;" A5 ";" AOS "]", "N5A", 65},
    {"[#7;a;" A5 ";" BETA ";!" ALPHA "]", "N5B", 66},
    {"[#7;a;" A5 ";" BOS "]", "N5B", 66},
    {"[#7;a;" A5 ";" ALPHA ";" BETA "]", "N5", 79},
    {"[#8;a;" A5 "]", "OFUR", 59},
    {"[#16;a;" A5 "]", "STHI", 44},
    // Six-membered aromatic rings.
    {"[#6;a;" A6 "]", "CB", 37},
    {"[#7;a;" A6 ";$(*~[#8X1])]", "NPOX", 69},
    {"[#7X3;a;" A6 "]", "NPD+", 58},
    {"[#7;a;" A6 "]", "NPYD", 38},
    // Carbon.
    {"[#6X4;r3]", "CR3R", 22},
    {"[#6X4;r4]", "CR4R", 20},
    {"[#6X4]", "CR", 1},
    {"[#6X3;$(*=[#7]);!$(*=[#7X2]);$(*(~[#7X3])~[#7X3])]", "CGD+", 57},
    {"[#6X3;$(*(~[#8X1])~[#8X1]);!$(*(~[#8X1])(~[#8X1])~[#8X1])]", "CO2M", 41},
    {"[#6X3;$(*(~[#16X1])~[#16X1]);!$(*(~[#16X1])(~[#16X1])~[#16X1])]", "CS2M", 41},
    {"[#6X3;r4;$(*=[#6])]", "CE4R", 30},
    {"[#6X3;$(*=[#7,#8,#15,#16])]", "C=O", 3},
    {"[#6X3]", "C=C", 2},
    {"[#6X2]", "CSP", 4},
    {"[#6X1]", "C%-", 60},
    // Nitrogen.
    {"[#7X4;$(*~[#8X1])]", "N3OX", 68},
    {"[#7X4]", "NR+", 34},
    {"[#7X3;$(*=,#*);$(*~[#8X1]);!$(*(~[#8X1])~[#8X1])]", "N2OX", 67},
    {"[#7X3;$(*=,#*);$(*(~[#8X1])~[#8X1])]", "NO2", 45},
    {"[#7X3;$(*=[#7])]", "N+=N", 54},
    {"[#7X3;$(*=[#6]);!$(*=[#6]~[#7X3])]", "N+=C", 54},
    {"[#7X3;$(*~" C_AMIDINIUM ")]", "NCN+", 55},
    {"[#7X3;$(*~[#6;" C_EQ_N ";$(*(~[" N3 "])(~[" N3 "])~[" N3 "])])]", "NGD+", 56},
    {"[#7X3;!$(*~[#6]=[#8,#16]);!" NSO2 ";!" NCN
     ";$(*~[#6;a;r6]),$(*~[#6]=[#6,#7,#15]),$(*~[#6]:[#6]),$(*~[#6]:[#7;R1]),$(*~[#6]#[#6])]",
     "NC=C", 40},
    {"[#7X3;!" NSO2 ";!" NCN ";$(*~[#6]=[#8,#16])]", "NC=O", 10},
    {"[#7X3;!" NSO2 ";!" NCN ";!$(*~[#6;a;r6]);$(*~[#7]=[#7]),$(*~[#7]=[#6;!$(*(~[#7,#8,#16])~[#7,#8,#16])])]", "NN=C",
     10},
    {"[#7X3;" NSO2 "]", "NSO2", 43},
    {"[#7X3;" NCN "]", "NC%N", 43},
    {"[#7X3]", "NR", 8},
    {"[#7X2;$(*#*)]", "NR%", 61},
    {"[#7X2;$(*(=*)=*)]", "=N=", 53},
    {"[#7X2;$(*=[#8X1])]", "N=O", 46},
    {"[#7X2;$(*=[#6,#7])]", "N=C", 9},
    {"[#7X2;$(*~[#16;$(*~[#8X1]);!$(*(~[#8X1])~[#8X1])])]", "NSO", 48},
    {"[#7X2;$(*=*);" NSO2 "]", "NSO2", 43},
    {"[#7X2;$(*=*);" NCN "]", "NC%N", 43},
    {"[#7X2]", "NM", 62},
    {"[#7X1;$(*#*)]", "NSP", 42},
    {"[#7X1;$(*~[#7X2]~[#7X2,#6X3])]", "NAZT", 47},
    {"[#7]", "NR", 8},
    // Oxygen.
    {"[#8X3]", "O+", 49},
    {"[#8X2;$(*=*),a]", "O=+", 51},
    {"[#8X2;H2]", "OH2", 70},
    {"[#8X2]", "OR", 6},
    {"[#8X1;H1]", "OM", 35},
    {"[#8X1;$(*-[#6;!$(*(~[#8X1])~[#8X1])])]", "OM2", 35},
    {"[#8X1;$(*-[#7;X2,$([#7X3;!$(*=,:*)]);!$(*(~[#8X1])~[#8X1])])]", "OM", 35},
    {"[#8X1;$(*~[#6;$(*(~[#8X1])~[#8X1]);!$(*(~[#8X1])(~[#8X1])~[#8X1])])]", "O2CM", 32},
    {"[#8X1;$(*~[#7;$(*(~[#8X1])~[#8X1])])]", "O2N", 32},
    {"[#8X1;$(*-[#7;X4,$([#7X3;$(*=,:*)])])]", "OXN", 32},
    {"[#8X1;$(*~[#16;$(*~[#16X1])])]", "OSMS", 32},
    {"[#8X1;$(*-[#16])]", "O-S", 32},
    {"[#8X1;$(*=[#16]~[#8X1,#7X2])]", "O2S", 32},
    {"[#8X1;$(*~[#15,#17])]", "OP", 32},
    {"[#8X1;$(*=[#6,#7,#16])]", "O=C", 7},
    // Sulfur.
    {"[#16X4]", "SO2", 18},
    {"[#16X3;$(*=[#6]);" TWO_ON_S "]", "=SO2", 18},
    {"[#16X3;$(*~[#8X1,#7X2]);$(*~[#16X1])]", "SSOM", 73},
    {"[#16X3;" TWO_ON_S ";!$(*=[#6])]", "SO2M", 73},
    {"[#16X3]", "S=O", 17},
    {"[#16X2;$(*=[#8])]", "=S=O", 74},
    {"[#16X2]", "S", 15},
    {"[#16X1;$(*=[#6;!$(*(~[#16X1])~[#16X1]),$(*(~[#16X1])(~[#16X1])~[#16X1])])]", "S=C", 16},
    {"[#16X1]", "SM", 72},
    // Phosphorus, silicon, halogens.
    {"[#15X4]", "PO4", 25},
    {"[#15X3]", "P", 26},
    {"[#15X2]", "-P=C", 75},
    {"[#14]", "SI", 19},
    {"[#9X1]", "F", 11},
    {"[#17X1]", "CL", 12},
    {"[#35X1]", "BR", 13},
    {"[#53X1]", "I", 14},
    {"[#17X4;$(*(~[#8])(~[#8])(~[#8])~[#8])]", "CLO4", 77},
    // Monatomic ions.
    {"[#9X0]", "F-", 89},
    {"[#17X0]", "CL-", 90},
    {"[#35X0]", "BR-", 91},
    {"[#3X0]", "LI+", 92},
    {"[#11X0]", "NA+", 93},
    {"[#19X0]", "K+", 94},
    {"[#30X0]", "ZN+2", 95},
    {"[#20X0]", "CA+2", 96},
    {"[#12X0]", "MG+2", 99},
    {"[#26X0;+2]", "FE+2", 87},
    {"[#26X0;+3]", "FE+3", 88},
    {"[#29X0;+1]", "CU+1", 97},
    {"[#29X0;+2]", "CU+2", 98},
};

constexpr std::array<uint8_t, 6> kAny{};

constexpr HydrogenRule kHydrogenRules[] = {
    {"[#1;$(*~[#6,#14])]", kAny, "HC", 5},
    {"[#1;$(*~[#7])]", {8, 39, 62, 67, 68}, "HNR", 23},
    {"[#1;$(*~[#7])]", {34, 54, 55, 56, 58, 81}, "HNR+", 36},
    {"[#1;$(*~[#7])]", {9}, "HN=C", 27},
    {"[#1;$(*~[#7])]", kAny, "HNCO", 28},
    {"[#1;$(*~[#8])]", {49}, "HO+", 50},
    {"[#1;$(*~[#8])]", {51}, "HO=+", 52},
    {"[#1;$(*~[#8])]", {70}, "HOH", 31},
    {"[#1;$(*~[#8]~[#6]=[#8]),$(*~[#8]~[#15])]", {6}, "HOCO", 24},
    {"[#1;$(*~[#8]~[#6]=,:[#6,#7])]", {6}, "HOCC", 29},
    {"[#1;$(*~[#8]~[#16])]", {6}, "HOS", 33},
    {"[#1;$(*~[#8])]", kAny, "HO", 21},
    {"[#1;$(*~[#15,#16])]", kAny, "HS", 71},
};

#undef A5
#undef A6
#undef HETX
#undef ALPHA
#undef BETA
#undef AOS
#undef BOS
#undef NOT_SAME_RING_AB
#undef N3
#undef NSO2
#undef NCN
#undef TWO_ON_S
#undef C_EQ_N
#undef C_AMIDINIUM

}  // namespace

std::span<const TypeRule> heavy_atom_rules() { return kHeavyAtomRules; }
std::span<const HydrogenRule> hydrogen_rules() { return kHydrogenRules; }

}  // namespace tessanor::forcefields::mmff94::typing_rules
