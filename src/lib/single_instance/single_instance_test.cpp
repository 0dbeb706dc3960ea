#include "single_instance/single_instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>

#include <future>

namespace vmr {
namespace fs = std::filesystem;
namespace {

TEST(SingleInstance, SecondLaunchHandsItsArgumentsToTheFirst) {
  char pattern[] = "/tmp/vmr-instance-XXXXXX";
  const fs::path dir = fs::path(::mkdtemp(pattern)) / "com.vellumora.desktop";

  auto first = SingleInstance::acquire(dir, {{"vellumora"}, "/"});
  ASSERT_TRUE(first.ok()) << first.error().message;
  EXPECT_EQ(first.value().role(), SingleInstance::Role::kPrimary);
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);

  // Another open file description of the same lock behaves like another process.
  auto second = std::async(std::launch::async, [&] {
    return SingleInstance::acquire(dir, {{"vellumora", "--x", "vellumora://share/a"}, "/home"});
  });
  pollfd waiting{first.value().listen_fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&waiting, 1, 5000), 1);
  const auto launch = first.value().accept_launch();
  ASSERT_TRUE(launch.has_value());
  EXPECT_EQ(launch->args, (std::vector<std::string>{"vellumora", "--x", "vellumora://share/a"}));
  EXPECT_EQ(launch->cwd, "/home");
  auto second_result = second.get();
  ASSERT_TRUE(second_result.ok());
  EXPECT_EQ(second_result.value().role(), SingleInstance::Role::kSecondary);
  fs::remove_all(dir.parent_path());
}

TEST(SingleInstance, ASecondLaunchWithBytesThatAreNotUtf8StillReachesTheFirst) {
  char pattern[] = "/tmp/vmr-instance-XXXXXX";
  const fs::path dir = ::mkdtemp(pattern);
  auto first = SingleInstance::acquire(dir, {});
  ASSERT_TRUE(first.ok()) << first.error().message;

  auto second = std::async(std::launch::async, [&] {
    return SingleInstance::acquire(dir, {{"vellumora", "caf\xe9.pdf"}, "/home/\xff\xfe"});
  });
  pollfd waiting{first.value().listen_fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&waiting, 1, 5000), 1);
  const auto launch = first.value().accept_launch();
  ASSERT_TRUE(launch.has_value());
  EXPECT_EQ(launch->args, (std::vector<std::string>{"vellumora", "caf\uFFFD.pdf"}));
  EXPECT_EQ(launch->cwd, "/home/\uFFFD\uFFFD");
  auto second_result = second.get();
  ASSERT_TRUE(second_result.ok()) << second_result.error().message;
  EXPECT_EQ(second_result.value().role(), SingleInstance::Role::kSecondary);
  fs::remove_all(dir);
}

TEST(SingleInstance, ANewPrimaryReplacesASocketLeftBehind) {
  char pattern[] = "/tmp/vmr-instance-XXXXXX";
  const fs::path dir = ::mkdtemp(pattern);
  {
    auto first = SingleInstance::acquire(dir, {});
    ASSERT_TRUE(first.ok());
  }  // lock released, socket file stays
  auto again = SingleInstance::acquire(dir, {});
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_EQ(again.value().role(), SingleInstance::Role::kPrimary);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vmr
