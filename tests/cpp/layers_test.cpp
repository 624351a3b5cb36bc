// The layers of src/ depend one way: a file may include headers of its own
// layer and of the layers listed before it, never of a later one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The position in this table is the rank, from 0 for base to 9 for io. A new folder under src/
// needs an entry here, at the place its dependencies allow.
constexpr std::array<std::string_view, 10> kLayers = {"base",     "chem",       "forcefields", "geometry", "qm",
                                                      "dynamics", "properties", "spectra",     "ml",       "io"};

// A name outside the table gives -1, which callers use to tell layers from anything else.
std::ptrdiff_t rank(std::string_view layer) {
  const auto it = std::find(kLayers.begin(), kLayers.end(), layer);
  return it == kLayers.end() ? -1 : it - kLayers.begin();
}

fs::path source_root() { return fs::path(TESSANOR_TEST_DATA) / ".." / ".." / "src"; }

TEST(Layers, EveryTopLevelEntryIsALayerFolder) {
  for (const auto& entry : fs::directory_iterator(source_root())) {
    const std::string name = entry.path().filename().string();
    if (name == "README.md") continue;
    EXPECT_TRUE(entry.is_directory() && rank(name) >= 0) << "src/" << name << " is not a layer folder";
  }
}

TEST(Layers, IncludesPointDownwardsOnly) {
  // Captures the first folder of a quoted include: "ml/ani/aev.hpp" gives ml. Angle brackets and
  // quoted names without a slash do not match.
  const std::regex include_line(R"re(^\s*#\s*include\s*"([^"/]+)/[^"]*")re");
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(source_root())) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
    ++files;
    // The first component of the path below src/ is the layer, however deep the file lies.
    const std::string layer = fs::relative(entry.path(), source_root()).begin()->string();
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      std::smatch m;
      if (!std::regex_search(line, m, include_line)) continue;
      const std::string target = m[1];
      if (rank(target) < 0) continue;  // a sibling header of the same folder
      EXPECT_LE(rank(target), rank(layer)) << fs::relative(entry.path(), source_root()).string() << " includes "
                                           << line << " from a higher layer";
    }
  }
  // Without this floor, a tree with hardly any sources would pass with nothing checked.
  EXPECT_GT(files, 100u);
}

}  // namespace
