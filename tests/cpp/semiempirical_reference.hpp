#pragma once
// The reference file of the semi-empirical tests
// (scripts/reference/semiempirical_reference.py) and its molecules.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/platform/types.hpp"

namespace tessanor::testing_support {

inline const nlohmann::json& semiempirical_reference() {
  static const nlohmann::json data = [] {
    std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/semiempirical_reference.json");
    return nlohmann::json::parse(in);
  }();
  return data;
}

struct Molecule {
  std::vector<uint8_t> elements;
  std::vector<Vec3> positions;  // Å
};

// An entry's "elements" and flat "coords".
inline Molecule molecule(const nlohmann::json& entry) {
  Molecule m;
  for (const int z : entry["elements"].get<std::vector<int>>()) m.elements.push_back(static_cast<uint8_t>(z));
  const auto c = entry["coords"].get<std::vector<double>>();
  for (size_t i = 0; i + 2 < c.size(); i += 3) m.positions.push_back({c[i], c[i + 1], c[i + 2]});
  return m;
}

}  // namespace tessanor::testing_support
