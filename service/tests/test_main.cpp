#include <gtest/gtest.h>

#include <csignal>

int main(int argc, char** argv) {
  // Tests close connections mid-answer; the service binary ignores SIGPIPE the same way.
  std::signal(SIGPIPE, SIG_IGN);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
