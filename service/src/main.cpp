// vellumora-service: the local service. Parses the command line, starts the service, prints the line
// "vellumora-service listening on http://HOST:PORT" once it accepts connections, and stops cleanly on
// SIGINT or SIGTERM. With --seed-demo, a line about the demo account comes first: where its password
// is kept (never the password itself). Exit codes: 0 after a clean stop, 1 when the service
// fails, 2 for bad arguments.
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/demo_credentials.h"
#include "app/options.h"
#include "app/service.h"
#include "core/errno_error.h"
#include "core/unique_fd.h"

namespace {

using vmr::service::app::Options;
using vmr::service::app::Service;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int fail(const std::string& message) {
  std::fprintf(stderr, "vellumora-service: %s\n", message.c_str());
  return kExitFailure;
}

// SIGINT and SIGTERM are blocked in every thread and read from a signalfd by the main thread, so no
// work ever runs inside a signal handler. Must run before any thread starts, as threads inherit it.
vmr::Result<vmr::UniqueFd> take_over_stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  if (int error = pthread_sigmask(SIG_BLOCK, &signals, nullptr); error != 0) {
    return vmr::errno_error(error, "blocking signals");
  }
  vmr::UniqueFd descriptor(signalfd(-1, &signals, SFD_CLOEXEC));
  if (!descriptor.valid()) return vmr::errno_error(errno, "signalfd");
  return descriptor;
}

// Blocks until a stop signal arrives or `finished` (written when run() returns) becomes readable.
void wait_for_stop(const vmr::UniqueFd& signals, const vmr::UniqueFd& finished) {
  pollfd watched[2] = {{signals.get(), POLLIN, 0}, {finished.get(), POLLIN, 0}};
  while (::poll(watched, 2, -1) < 0 && errno == EINTR) {
  }
}

// Says where the demo account's password is kept; the password itself never goes to stdout, which
// scripts/run keeps in a log file.
void announce_demo_account(const vmr::service::accounts::DemoAccount& demo,
                           const std::filesystem::path& data_dir) {
  std::filesystem::path file = vmr::service::app::demo_credentials_path(data_dir);
  if (demo.password) {
    std::printf("Demo account %s: new password written to %s\n", demo.email.c_str(), file.c_str());
  } else if (vmr::service::app::read_demo_credentials(data_dir)) {
    std::printf("Demo account %s: password in %s\n", demo.email.c_str(), file.c_str());
  } else {
    std::printf("Demo account %s: its password is not on record; --reset-demo-password sets a new one\n",
                demo.email.c_str());
  }
}

int serve(const Options& options) {
  // A client that disconnects mid-answer must not kill the process.
  std::signal(SIGPIPE, SIG_IGN);
  vmr::Result<vmr::UniqueFd> signals = take_over_stop_signals();
  if (!signals) return fail(signals.error().message);
  vmr::UniqueFd finished(eventfd(0, EFD_CLOEXEC));
  if (!finished.valid()) return fail(vmr::errno_error(errno, "eventfd").message);

  vmr::Result<std::unique_ptr<Service>> started = Service::start(options);
  if (!started) return fail(started.error().message);
  std::unique_ptr<Service> service = std::move(started).value();
  if (!service->site().has_entry_document()) {
    std::fprintf(stderr,
                 "vellumora-service: warning: no index.html in the web root %s; the website answers 503\n",
                 service->site().root().c_str());
  }

  if (service->demo_account()) announce_demo_account(*service->demo_account(), options.data_dir);

  vmr::Status outcome = vmr::Ok{};
  std::thread server([&] {
    outcome = service->run();
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(finished.get(), &one, sizeof one);
  });
  std::printf("vellumora-service listening on %s\n", service->origin().c_str());
  std::fflush(stdout);

  wait_for_stop(signals.value(), finished);
  service->stop();
  server.join();
  service.reset();  // closes the database
  if (!outcome) return fail(outcome.error().message);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  vmr::Result<vmr::service::app::Command> command =
      vmr::service::app::parse_command_line(arguments, vmr::service::app::current_environment());
  if (!command) {
    std::fprintf(stderr, "vellumora-service: %s\n%s", command.error().message.c_str(),
                 vmr::service::app::usage().c_str());
    return kExitUsage;
  }
  if (std::holds_alternative<vmr::service::app::ShowHelp>(command.value())) {
    std::fputs(vmr::service::app::usage().c_str(), stdout);
    return 0;
  }
  try {
    return serve(std::get<Options>(command.value()));
  } catch (const std::exception& error) {
    return fail(std::string("unexpected failure: ") + error.what());
  }
}
