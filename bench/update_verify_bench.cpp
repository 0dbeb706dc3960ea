// Signature check of a 50 MB update archive: the host's verifier against `minisign -V` on the same
// file and signature. Prints the median of several runs of each and their ratio; never fails on a time.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "update/minisign.h"
#include "update/test_keys.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Returns the middle of the sorted times, so one slow run, such as a first one with cold caches,
// hardly moves the result. With 7 runs it picks index 3, the fourth smallest; an even count would
// give the upper of the two middle times. `runs` must be at least 1, since an empty vector has no
// element to return.
template <class Work>
double median_ms(int runs, Work work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  // sodium_init returns 1 when the library is already set up, so only a negative result counts as
  // missing.
  if (sodium_init() < 0 || std::system("command -v minisign >/dev/null") != 0) {
    std::puts("update verification: minisign or libsodium missing, skipped");
    return 0;
  }
  const fs::path dir = fs::temp_directory_path() / ("vmr-verify-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path archive = dir / "build.tar.gz";
  {
    // The enclosing braces close the stream before the archive is signed, so its buffered tail is
    // in the file by then.
    std::ofstream out(archive, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 2654435761u >> 13);
    for (int i = 0; i < 50; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  const auto keys = vmr::testing::MinisignKeys::generate(dir, "bench");
  const auto signature = vmr::MinisignSignature::parse(keys.sign(archive)).value();
  const auto key = vmr::MinisignPublicKey::parse(vmr::testing::read_text(keys.public_file)).value();

  constexpr int kRuns = 7;
  // One failed verification in either loop clears this for good; it only adds a note to the
  // printed line and leaves the exit status at 0.
  bool all_ok = true;
  const double ours =
      median_ms(kRuns, [&] { all_ok &= vmr::verify_minisign_file(key, signature, archive).ok(); });
  const std::string command = "minisign -V -q -p '" + keys.public_file.string() + "' -m '" +
                              archive.string() + "' -x '" + archive.string() + ".minisig' >/dev/null";
  // This time includes starting a shell and the minisign process, while the host's verifier runs
  // inside this process.
  const double reference = median_ms(kRuns, [&] { all_ok &= std::system(command.c_str()) == 0; });
  std::printf(
      "update verification, 50 MB archive (median of %d): host %.1f ms, minisign -V %.1f ms, ratio %.2f%s\n",
      kRuns, ours, reference, ours / reference, all_ok ? "" : " (a verification FAILED)");
  fs::remove_all(dir);
  return 0;
}
