// Test helpers: minisign key pairs and signatures made by the real `minisign` program.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vmr::testing {

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// A key pair without a password in `dir`; the public key file's text is returned.
struct MinisignKeys {
  std::filesystem::path public_file, secret_file;

  static MinisignKeys generate(const std::filesystem::path& dir, const std::string& name) {
    MinisignKeys keys{dir / (name + ".pub"), dir / (name + ".key")};
    run("minisign -G -f -W -p '" + keys.public_file.string() + "' -s '" + keys.secret_file.string() + "'");
    return keys;
  }

  // Signs `file` (prehashed, or in the legacy form) and returns the signature file's text.
  std::string sign(const std::filesystem::path& file, bool legacy = false) const {
    const std::filesystem::path sig = file.string() + ".minisig";
    run("minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + secret_file.string() + "' -m '" +
        file.string() + "' -x '" + sig.string() + "' -t 'vellumora test build'");
    return read_text(sig);
  }
};

}  // namespace vmr::testing
