/*
 * Parses the numeric options that bound the HTTP server and writes them into http::ServerLimits.
 * One table holds each option's name, range and setter, and both lookup and range checks read from
 * it. A caller can ask is_limit_option() whether a name belongs here and then pass the name and
 * its value to apply_limit_option(), which changes the limits only after the value has passed the
 * checks.
 */
#include "app/server_options.h"

#include <charconv>
#include <cstdint>

namespace vmr::service::app {
namespace {

// Both bounds are inclusive. The setter is a plain function pointer, so the lambdas in the table
// must not capture anything.
struct LimitOption {
  std::string_view name;
  std::uint64_t min;
  std::uint64_t max;
  void (*set)(http::ServerLimits&, std::uint64_t);
};

// The setters convert without checking, so the ranges must fit the target fields: the listen
// backlog, for example, is cast to int and stops at 65535. A new option needs a row here and a
// line in limit_usage().
constexpr LimitOption kOptions[] = {
    {"--max-header-bytes", 4096, 1 << 20,
     [](http::ServerLimits& l, std::uint64_t v) { l.max_header_bytes = v; }},
    {"--max-headers", 8, 1000, [](http::ServerLimits& l, std::uint64_t v) { l.max_header_count = v; }},
    {"--max-target-bytes", 256, 1 << 20,
     [](http::ServerLimits& l, std::uint64_t v) { l.max_target_bytes = v; }},
    {"--idle-timeout", 1, 3600,
     [](http::ServerLimits& l, std::uint64_t v) { l.idle_timeout = std::chrono::seconds(v); }},
    {"--header-deadline", 1, 3600,
     [](http::ServerLimits& l, std::uint64_t v) { l.header_deadline = std::chrono::seconds(v); }},
    {"--body-deadline", 1, 86400,
     [](http::ServerLimits& l, std::uint64_t v) { l.body_deadline = std::chrono::seconds(v); }},
    {"--max-connections", 1, 1'000'000,
     [](http::ServerLimits& l, std::uint64_t v) { l.max_connections = v; }},
    {"--max-connections-per-address", 1, 1'000'000,
     [](http::ServerLimits& l, std::uint64_t v) { l.connections_per_address = v; }},
    {"--listen-backlog", 1, 65535,
     [](http::ServerLimits& l, std::uint64_t v) { l.listen_backlog = static_cast<int>(v); }},
    {"--worker-threads", 1, 256, [](http::ServerLimits& l, std::uint64_t v) { l.worker_threads = v; }},
    {"--max-stream-buffer-bytes", 1024, std::uint64_t{1} << 30,
     [](http::ServerLimits& l, std::uint64_t v) { l.max_stream_buffer_bytes = v; }},
};

// The result points into the static table, so it stays valid for the whole run; null means the
// name is not a limit option.
const LimitOption* find(std::string_view name) {
  for (const LimitOption& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

}  // namespace

bool is_limit_option(std::string_view name) { return find(name) != nullptr; }

vmr::Status apply_limit_option(http::ServerLimits& limits, std::string_view name, std::string_view value) {
  const LimitOption* option = find(name);
  if (option == nullptr) return vmr::Error{"unknown argument '" + std::string(name) + "'"};
  std::uint64_t number = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // from_chars accepts no sign, blank or prefix for an unsigned number and reports overflow as an
  // error. The end check rejects trailing text: for "30s" it stops at the "s", which is not the
  // end of the value. An empty value fails as well.
  if (error != std::errc() || end != value.data() + value.size() || number < option->min ||
      number > option->max) {
    return vmr::Error{std::string(name) + " needs a number from " + std::to_string(option->min) + " to " +
                      std::to_string(option->max) + ", not '" + std::string(value) + "'"};
  }
  option->set(limits, number);
  return vmr::Ok{};
}

// The defaults in brackets are typed into the text, not read from http::ServerLimits, so a changed
// default has to be changed here too.
std::string limit_usage() {
  return "\n"
         "Connection limits (defaults in brackets):\n"
         "  --max-header-bytes N            request line and headers [32768]\n"
         "  --max-headers N                 number of request headers [100]\n"
         "  --max-target-bytes N            request URI [8192]\n"
         "  --idle-timeout S                close connections idle this many seconds [30]\n"
         "  --header-deadline S             time to send a request's headers, however slowly [10]\n"
         "  --body-deadline S               time to send a request's body [300]\n"
         "  --max-connections N             open connections in all [8192]\n"
         "  --max-connections-per-address N open connections from one address [256]\n"
         "  --listen-backlog N              connections waiting to be accepted [1024]\n"
         "  --worker-threads N              threads running requests [16]\n"
         "  --max-stream-buffer-bytes N     unread bytes an event stream may hold [1048576]\n";
}

}  // namespace vmr::service::app
