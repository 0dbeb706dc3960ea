/*
 * Sets up and tears down the surroundings of a service test: a temporary directory, the service
 * started on it, and a thread that runs it. The constructor starts the service before creating the
 * thread, so a failed start throws in the test, and a client can be made as soon as it returns.
 * The raw socket functions bypass the HTTP client entirely.
 */
#include "test_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "core/unique_fd.h"

namespace vmr::service::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vmr-service-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, hence the writable string.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::string& relative, const std::string& content) const {
  std::filesystem::path file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
  return file;
}

RunningService::RunningService(ServiceSetup setup) {
  std::filesystem::create_directories(web_root());
  if (setup.with_index) dir_.write("web/index.html", kIndexHtml);
  app::Options options;
  options.data_dir = dir_.path() / "data";
  options.host = "127.0.0.1";
  // Port 0 lets the system pick a free port, which port() then reports.
  options.port = 0;
  options.web_root = web_root();
  options.test_endpoints = setup.test_endpoints;
  options.pdf.probe = VMR_PDF_PROBE_BINARY;
  // Runs after the defaults are set, so a test can override each of them.
  if (setup.configure) setup.configure(options);
  app::Service::Seams seams{setup.extra_routes, setup.clock, security::PasswordCost::minimum()};
  vmr::Result<std::unique_ptr<app::Service>> started = app::Service::start(options, seams);
  if (!started) throw std::runtime_error("service did not start: " + started.error().message);
  service_ = std::move(started).value();
  thread_ = std::thread([this] { (void)service_->run(); });
}

RunningService::~RunningService() { stop(); }

void RunningService::stop() {
  // Makes a second call harmless, as when the destructor follows an explicit stop.
  if (!thread_.joinable()) return;
  service_->stop();
  thread_.join();
}

httplib::Client RunningService::client() const {
  httplib::Client client("127.0.0.1", port());
  client.set_read_timeout(10, 0);
  return client;
}

std::string raw_exchange(int port, const std::string& request) {
  vmr::UniqueFd socket(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
  for (std::size_t sent = 0; sent < request.size();) {
    ssize_t n = ::send(socket.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    // A server may refuse a request early and close; whatever it answered is still read below.
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string response;
  char buffer[4096];
  pollfd watched{socket.get(), POLLIN, 0};
  // The two seconds start anew with every read, so they limit silence, not the whole exchange.
  while (::poll(&watched, 1, 2000) > 0) {
    ssize_t n = ::recv(socket.get(), buffer, sizeof buffer, 0);
    if (n <= 0) break;
    response.append(buffer, static_cast<std::size_t>(n));
  }
  return response;
}

int raw_status(const std::string& response) {
  if (!response.starts_with("HTTP/1.1 ") || response.size() < 12) return 0;
  // "HTTP/1.1 " takes nine characters, so the code sits at 9 to 11: "HTTP/1.1 404 Not Found" gives
  // 404.
  return std::atoi(response.substr(9, 3).c_str());
}

}  // namespace vmr::service::testing
