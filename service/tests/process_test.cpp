// The real vellumora-service binary: the ready line, clean stops on SIGINT and SIGTERM, exit codes.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/unique_fd.h"
#include "test_service.h"

// Runs the service binary as a separate process and checks what shows only from outside it: its
// output lines, its log, its exit code and the files it leaves. Child owns the process and the
// read ends of its two pipes. A test of a working service reads the ready line to learn the port,
// talks to it over HTTP or raw sockets, then signals, waits and reads stderr, in that order. Tests
// of a failed start go straight to the exit code and the message. run_demo_start wraps the whole
// sequence in one call, so the demo account test can repeat it over one data directory.
extern char** environ;

namespace vmr::service::testing {
namespace {

// The binary started with pipes on stdout and stderr; killed if still running when destroyed.
class Child {
 public:
  // The child sees only the variables in `environment` plus the sanitizer settings added below,
  // nothing else from the test's own environment. A caller therefore has to pass HOME or
  // XDG_DATA_HOME when the defaults matter.
  Child(std::vector<std::string> arguments, std::vector<std::string> environment) {
    int out[2];
    int err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe failed");
    stdout_.reset(out[0]);
    stderr_.reset(err[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // The child drops its copies of the read ends. If it kept them, its pipes would still have a
    // reader after the parent had closed its own ends.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);

    // The binary's path becomes argv[0]. It has to go in before the pointers are collected,
    // because an insert moves the strings that argv points into.
    arguments.insert(arguments.begin(), VMR_SERVICE_BINARY);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The sanitizer build's settings (leak suppressions for system libraries) reach the child too.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
      if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    // As with argv, the pointers are taken only once `environment` has stopped growing. Both lists
    // need the closing null pointer that posix_spawn looks for.
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    int spawned = posix_spawn(&pid_, VMR_SERVICE_BINARY, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // posix_spawn returns the error number itself instead of setting errno. The parent's write
    // ends are closed by now, so the child holds the only ones and its exit brings end of file on
    // both pipes.
    if (spawned != 0) throw std::runtime_error("posix_spawn failed");
  }

  // pid_ is positive only between a successful spawn and wait(). A test that leaves early through
  // a failed ASSERT therefore still kills its process, and the waitpid keeps it from staying
  // behind as a zombie.
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // The first line on stdout, or "" when none came within 20 seconds.
  std::string first_line() {
    // Reading one byte at a time leaves everything after the newline in the pipe, so a second call
    // returns the second line. The 20 seconds apply to each wait for a byte. At end of file the
    // text gathered so far is returned.
    std::string line;
    char c = 0;
    pollfd watched{stdout_.get(), POLLIN, 0};
    while (::poll(&watched, 1, 20000) > 0 && ::read(stdout_.get(), &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  // Reads until end of file, which comes once the child has exited and its write end is closed.
  // Call it after wait(); on a running child it would block.
  std::string all_stderr() {
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(stderr_.get(), buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }

  // Call this before wait(), which sets pid_ to -1: kill() takes -1 to mean every process the user
  // may signal.
  void signal(int number) { ::kill(pid_, number); }

  // The exit code, or -1 when the process did not exit normally.
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // The process is reaped and its id may be given to another one, so the destructor must no
    // longer act on it.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  vmr::UniqueFd stdout_;
  vmr::UniqueFd stderr_;
};

// The result of connect is not looked at here. A connection that failed shows up in the caller's
// check on send.
vmr::UniqueFd open_connection(int port) {
  vmr::UniqueFd socket(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  return socket;
}

TEST(ServiceProcess, PrintsTheReadyLineServesAndStopsCleanlyOnSignals) {
  // Each signal gets its own directory and process, so the second round also starts without any
  // data.
  for (int stop_signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(stop_signal);
    TempDir dir;
    dir.write("web/index.html", kIndexHtml);
    // No --data-dir: the default under XDG_DATA_HOME is created, private to the user.
    Child child({"--port", "0", "--web-root", (dir.path() / "web").string()},
                {"XDG_DATA_HOME=" + (dir.path() / "xdg").string(), "HOME=" + dir.path().string()});

    // The match keeps iterators into `line`, so the line has to be a named string that outlives
    // it. Port 0 lets the system pick a free port, and the captured digits are the only way to
    // learn which.
    std::smatch match;
    std::string line = child.first_line();
    ASSERT_TRUE(std::regex_match(line, match,
                                 std::regex(R"(vellumora-service listening on http://127\.0\.0\.1:(\d+))")))
        << line;
    httplib::Client client("127.0.0.1", std::stoi(match[1].str()));
    auto health = client.Get("/api/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    // A path inside the app answers with the index page. Its query carries a marker that the log
    // checks below look for: the path must be logged, the query must not.
    auto page = client.Get("/app/paper/12?token=should-not-be-logged");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body, kIndexHtml);

    child.signal(stop_signal);
    EXPECT_EQ(child.wait(), 0);
    std::string log = child.all_stderr();
    EXPECT_NE(log.find("GET /api/health 200 "), std::string::npos) << log;
    EXPECT_NE(log.find("GET /app/paper/12 200 "), std::string::npos) << log;
    EXPECT_EQ(log.find("should-not-be-logged"), std::string::npos) << log;

    struct stat info {};
    std::filesystem::path data = dir.path() / "xdg" / "vellumora-service";
    ASSERT_EQ(::stat(data.c_str(), &info), 0);
    // The mask keeps the nine permission bits and drops the file type, which st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::exists(data / "vellumora.db"));
  }
}

// Slow clients, a client trickling its headers and open event streams do not hold the stop up.
TEST(ServiceProcess, StopsWithinTwoSecondsWhateverTheClientsDo) {
  TempDir dir;
  Child child({"--port", "0", "--data-dir", (dir.path() / "data").string(), "--test-endpoints"}, {});
  std::smatch match;
  std::string line = child.first_line();
  ASSERT_TRUE(std::regex_match(line, match,
                               std::regex(R"(vellumora-service listening on http://127\.0\.0\.1:(\d+))")))
      << line;
  int port = std::stoi(match[1].str());
  std::vector<vmr::UniqueFd> clients;
  // Four ways to keep a connection busy: headers without their closing blank line, an open event
  // stream, 100 chunks at 2-second intervals (some 200 seconds), and a body that announces 100000
  // bytes but sends 3.
  for (const char* start : {"GET /api/health HTTP/1.1\r\nX-Slow: a", "GET /api/_test/events HTTP/1.1\r\n\r\n",
                            "GET /api/_test/stream?chunks=100&interval_ms=2000 HTTP/1.1\r\n\r\n",
                            "POST /api/_test/echo HTTP/1.1\r\nContent-Length: 100000\r\n\r\nabc"}) {
    // The vector keeps the sockets open until the test ends, so the stop cannot be quick merely
    // because the clients went away.
    clients.push_back(open_connection(port));
    ASSERT_GT(::send(clients.back().get(), start, std::strlen(start), MSG_NOSIGNAL), 0);
  }
  // Gives the service time to take up the four requests before the signal, so that it is really
  // stopped in the middle of them.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto signalled = std::chrono::steady_clock::now();
  child.signal(SIGTERM);
  EXPECT_EQ(child.wait(), 0);
  // The limit leaves half a second above the two seconds in the test's name for signalling and
  // reaping the process.
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::milliseconds(2500));
}

// The value of the `key=` line of the demo account's credentials file, or "" when there is none.
std::string credential(const std::filesystem::path& file, std::string_view key) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    // The "=" is part of the comparison, so a longer key with the same beginning does not match.
    // For `password=abc` the value starts at position 8 + 1 and is "abc".
    if (line.starts_with(std::string(key) + "=")) return line.substr(key.size() + 1);
  }
  return "";
}

// Starts the service, checks its first line, signs in with `password` (expecting `status`), sends an
// e-mail code and stops it; gives everything it wrote to stdout and stderr.
std::string run_demo_start(const std::vector<std::string>& arguments, const std::string& first_line,
                           const std::string& password, int status) {
  Child child(arguments, {});
  EXPECT_EQ(child.first_line(), first_line);
  // The line about the demo account comes before the ready line, so the port is found only in the
  // second one.
  std::string ready = child.first_line();
  std::smatch match;
  EXPECT_TRUE(std::regex_match(ready, match,
                               std::regex(R"(vellumora-service listening on http://127\.0\.0\.1:(\d+))")))
      << ready;
  // ASSERT macros need a function returning void, so a missing port ends the run here by hand,
  // before match[1] is converted to a number.
  if (match.empty()) return first_line + ready;
  httplib::Client client("127.0.0.1", std::stoi(match[1].str()));
  nlohmann::json login = {{"email", "demo@vellumora.local"}, {"password", password}, {"client", "desktop"}};
  auto signed_in = client.Post("/api/auth/login", login.dump(), "application/json");
  EXPECT_TRUE(signed_in && signed_in->status == status) << password;
  // A new address on every start: the resend limit outlives a restart.
  static int starts = 0;
  std::string address = "ana" + std::to_string(++starts) + "@example.com";
  nlohmann::json send = {{"email", address}};
  auto sent = client.Post("/api/auth/send-code", send.dump(), "application/json");
  EXPECT_TRUE(sent && sent->status == 200);
  auto outbox = client.Get(("/api/_dev/outbox?email=" + address).c_str());
  EXPECT_TRUE(outbox);
  std::string code =
      outbox ? nlohmann::json::parse(outbox->body).at("messages").at(0).at("code").get<std::string>() : "";
  child.signal(SIGTERM);
  EXPECT_EQ(child.wait(), 0);
  std::string log = child.all_stderr();
  EXPECT_NE(log.find("POST /api/auth/send-code 200 "), std::string::npos) << log;
  // The code read from the outbox is known to have been issued in this run, so its absence from
  // the log is a real check.
  EXPECT_EQ(log.find(code), std::string::npos) << log;
  return first_line + "\n" + ready + "\n" + log;
}

// The demo account's password goes only to a private file in the data directory, which every later
// start points to again; without that file a reset makes a new one. E-mail codes never reach the log.
TEST(ServiceProcess, KeepsTheDemoPasswordInAPrivateFileAndOutOfTheOutput) {
  TempDir dir;
  std::filesystem::path data = dir.path() / "data";
  std::filesystem::path file = data / "demo-account.txt";
  std::vector<std::string> arguments = {"--port",      "0",           "--data-dir",
                                        data.string(), "--seed-demo", "--require-registration-code",
                                        "--dev-outbox"};
  std::vector<std::string> outputs;
  // The first start creates the account. A wrong password is used on purpose, since the real one
  // can be read from the file only afterwards.
  outputs.push_back(
      run_demo_start(arguments, "Demo account demo@vellumora.local: new password written to " + file.string(),
                     "not-the-password", 401));
  std::string password = credential(file, "password");
  ASSERT_EQ(password.size(), 16u);
  EXPECT_EQ(credential(file, "email"), "demo@vellumora.local");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  outputs.push_back(run_demo_start(
      arguments, "Demo account demo@vellumora.local: password in " + file.string(), password, 200));
  EXPECT_EQ(credential(file, "password"), password) << "a later start keeps the password";

  // With the file gone the service can no longer point to the password, but the account is
  // unchanged: the old password still signs in with 200.
  std::filesystem::remove(file);
  outputs.push_back(run_demo_start(arguments,
                                   "Demo account demo@vellumora.local: its password is not on record; "
                                   "--reset-demo-password sets a new one",
                                   password, 200));

  arguments.push_back("--reset-demo-password");
  // Here 401 for the old password shows that the reset replaced it in the account, not just in the
  // file.
  outputs.push_back(
      run_demo_start(arguments, "Demo account demo@vellumora.local: new password written to " + file.string(),
                     password, 401));
  std::string reset = credential(file, "password");
  ASSERT_EQ(reset.size(), 16u);
  EXPECT_NE(reset, password);
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Without the flag the last start must keep the password that was just set. Leaving the flag in
  // would make yet another one.
  arguments.pop_back();
  outputs.push_back(run_demo_start(
      arguments, "Demo account demo@vellumora.local: password in " + file.string(), reset, 200));

  // The outputs are checked only now because `reset` is not known until the fourth start. Both
  // passwords must be absent from all five runs.
  for (const std::string& output : outputs) {
    EXPECT_EQ(output.find(password), std::string::npos) << output;
    EXPECT_EQ(output.find(reset), std::string::npos) << output;
  }
}

TEST(ServiceProcess, BadArgumentsExitWithCodeTwo) {
  // Exit code 2 stands for a bad command line, as opposed to the 1 that a port in use gives in the
  // next test.
  Child child({"--port", "eighty"}, {});
  EXPECT_EQ(child.wait(), 2);
  std::string message = child.all_stderr();
  EXPECT_NE(message.find("--port needs a number from 0 to 65535, not 'eighty'"), std::string::npos)
      << message;
}

TEST(ServiceProcess, ABusyPortIsAClearFailure) {
  TempDir dir;
  // The service inside the test process holds the port for as long as the child runs, so the
  // child's attempt to listen on it has to fail.
  RunningService holder;
  Child child({"--port", std::to_string(holder.port()), "--data-dir", dir.path().string()}, {});
  EXPECT_EQ(child.wait(), 1);
  std::string message = child.all_stderr();
  EXPECT_NE(message.find("cannot listen on 127.0.0.1:" + std::to_string(holder.port())), std::string::npos)
      << message;
}

}  // namespace
}  // namespace vmr::service::testing
