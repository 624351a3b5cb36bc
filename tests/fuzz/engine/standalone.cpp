// Fallback fuzz engine for toolchains without libFuzzer's runtime. It takes
// the libFuzzer flags the scripts pass (-runs=N, -max_total_time=S, -seed=N,
// -max_len=N, -artifact_prefix=P; others are ignored) and directories of
// inputs, runs every input, then runs mutations of them chosen by a fixed-seed
// generator: the same flags give the same inputs. It has no coverage
// feedback. A sanitizer report aborts the process after the input that caused
// it was written to <artifact_prefix>crash-input.
#include <sanitizer/common_interface_defs.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

std::string artifact_prefix;
const Bytes* current = nullptr;

void save_current_input() {
  if (current == nullptr) return;
  const std::string path = artifact_prefix + "crash-input";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(current->data(), 1, current->size(), f);
    std::fclose(f);
    std::fprintf(stderr, "fuzz: crashing input written to %s\n", path.c_str());
  }
}

void run(const Bytes& input) {
  current = &input;
  LLVMFuzzerTestOneInput(input.data(), input.size());
  current = nullptr;
}

struct SplitMix {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }
};

// Bytes the text formats are made of, so most mutations stay near valid input.
constexpr std::string_view kAlphabet = "CNOSPFIBrcnospH[]()=#$:/\\@+-.%0123456789*~&,;!^>{}a";

void mutate(Bytes& b, const std::vector<Bytes>& pool, SplitMix& rng, size_t max_len) {
  const size_t steps = 1 + rng.below(4);
  for (size_t s = 0; s < steps; ++s) {
    switch (rng.below(6)) {
      case 0:  // replace a byte with a format character
        if (!b.empty()) b[rng.below(b.size())] = static_cast<uint8_t>(kAlphabet[rng.below(kAlphabet.size())]);
        break;
      case 1:  // insert a format character
        b.insert(b.begin() + static_cast<ptrdiff_t>(rng.below(b.size() + 1)),
                 static_cast<uint8_t>(kAlphabet[rng.below(kAlphabet.size())]));
        break;
      case 2:  // erase a short range
        if (!b.empty()) {
          const size_t at = rng.below(b.size());
          const size_t n = 1 + rng.below(std::min<size_t>(4, b.size() - at));
          b.erase(b.begin() + static_cast<ptrdiff_t>(at), b.begin() + static_cast<ptrdiff_t>(at + n));
        }
        break;
      case 3:  // duplicate a range in place
        if (!b.empty()) {
          const size_t at = rng.below(b.size());
          const size_t n = 1 + rng.below(std::min<size_t>(8, b.size() - at));
          const Bytes piece(b.begin() + static_cast<ptrdiff_t>(at), b.begin() + static_cast<ptrdiff_t>(at + n));
          b.insert(b.begin() + static_cast<ptrdiff_t>(at), piece.begin(), piece.end());
        }
        break;
      case 4:  // splice in a piece of another input
        if (!pool.empty()) {
          const Bytes& other = pool[rng.below(pool.size())];
          if (!other.empty()) {
            const size_t at = rng.below(other.size());
            const size_t n = 1 + rng.below(other.size() - at);
            b.insert(b.begin() + static_cast<ptrdiff_t>(rng.below(b.size() + 1)), other.begin() + static_cast<ptrdiff_t>(at),
                     other.begin() + static_cast<ptrdiff_t>(at + n));
          }
        }
        break;
      default:  // any byte at all
        if (!b.empty()) b[rng.below(b.size())] = static_cast<uint8_t>(rng.next());
        break;
    }
  }
  if (b.size() > max_len) b.resize(max_len);
}

std::vector<Bytes> read_inputs(const std::vector<std::string>& dirs) {
  std::vector<std::filesystem::path> files;
  for (const auto& d : dirs) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(d, ec))
      if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<Bytes> out;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t runs = 10000, seed = 1, max_seconds = 0;
  size_t max_len = 4096;
  std::vector<std::string> dirs;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string_view flag) { return std::strtoull(arg.substr(flag.size()).data(), nullptr, 10); };
    if (arg.starts_with("-runs=")) runs = value("-runs=");
    else if (arg.starts_with("-seed=")) seed = value("-seed=");
    else if (arg.starts_with("-max_len=")) max_len = value("-max_len=");
    else if (arg.starts_with("-max_total_time=")) max_seconds = value("-max_total_time=");
    else if (arg.starts_with("-artifact_prefix=")) artifact_prefix = std::string(arg.substr(17));
    else if (!arg.starts_with("-")) dirs.emplace_back(arg);
  }
  __sanitizer_set_death_callback(save_current_input);

  const std::vector<Bytes> pool = read_inputs(dirs);
  for (const Bytes& input : pool) run(input);
  SplitMix rng{seed};
  const auto start = std::chrono::steady_clock::now();
  uint64_t done = 0;
  for (; pool.empty() ? false : (max_seconds > 0 || done < runs); ++done) {
    if (max_seconds > 0 && std::chrono::steady_clock::now() - start > std::chrono::seconds(max_seconds)) break;
    Bytes input = pool[rng.below(pool.size())];
    mutate(input, pool, rng, max_len);
    run(input);
  }
  std::printf("fuzz: %zu inputs and %llu mutations ran cleanly\n", pool.size(), static_cast<unsigned long long>(done));
  return 0;
}
