#pragma once
// Per-element constants indexed by atomic number. Numbers outside 1–86 (the
// wildcard 0 included) get the documented defaults, never an error.
#include <cstdint>

namespace tessanor::base::elements {

// Valence electrons; 0.0 outside 1–86.
double valence_electrons(uint8_t element);

// Single-bond covalent radius in ångström; 0.76 outside 1–86 and for the
// lanthanides 57–71, which the table leaves at the default.
double covalent_radius(uint8_t element);

}  // namespace tessanor::base::elements
