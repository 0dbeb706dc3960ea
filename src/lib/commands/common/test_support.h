// Test helpers shared by the command tests: a temporary directory, scoped environment variables and
// a platform double whose directories and folder picker the test sets.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace vmr::test_support {

// A fresh directory below the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vmr-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets (or, with nullopt, unsets) an environment variable and restores the old value.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    apply(value);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() { apply(old_); }

 private:
  void apply(const std::optional<std::string>& value) {
    if (value)
      ::setenv(name_.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

  std::string name_;
  std::optional<std::string> old_;
};

inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// File names directly in `dir` (unordered: tests compare them as sets).
inline std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  return names;
}

// Starts an operation that answers through a callback from the GLib main loop, and turns the loop of
// the default context until the answer arrives (nullopt after `seconds` without one).
template <class T, class Start>
std::optional<T> answer_from_main_loop(Start start, int seconds = 10) {
  auto answer = std::make_shared<std::optional<T>>();
  start([answer](T value) { answer->emplace(std::move(value)); });
  const gint64 deadline = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
  while (!answer->has_value() && g_get_monotonic_time() < deadline)
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  return *answer;
}

class FakePlatform : public Platform {
 public:
  Result<std::filesystem::path> home = Error{"no home directory in this test"};
  Result<std::filesystem::path> config_dir = Error{"no configuration directory in this test"};
  std::optional<std::filesystem::path> picked;  // what the picker answers; nullopt = cancelled
  std::vector<std::string> picker_titles;

  Result<std::filesystem::path> home_dir() const override { return home; }
  Result<std::filesystem::path> app_config_dir() const override { return config_dir; }
  std::optional<std::filesystem::path> pick_folder(std::string_view title) override {
    picker_titles.emplace_back(title);
    return picked;
  }
  void open_url(std::string_view, ToolDone done) override { done(Error{"not used in this test"}); }
  Result<int> open_url_in_browser(std::string_view, std::string_view) override {
    return Error{"not used in this test"};
  }
};

}  // namespace vmr::test_support
