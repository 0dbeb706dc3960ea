// What a request handler answers when it cannot do what was asked.
//
// A `Problem` is an HTTP status plus one user-facing `detail` text; the server renders every problem,
// whoever raised it, as the JSON body {"detail": "..."}. `Outcome<T>` holds either a value or a
// problem, so handlers and the services behind them return failures as values instead of throwing.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/result.h"

namespace vmr::service::http {

struct Problem {
  int status = 500;
  std::string detail;
  // Extra response headers, such as Allow on a 405.
  std::vector<std::pair<std::string, std::string>> headers;
  // Set when the request body was left unread: the connection is closed after the answer, because
  // the unread bytes would otherwise be taken for the next request.
  bool close_connection = false;
};

Problem bad_request(std::string detail);
Problem not_found();
Problem payload_too_large(std::size_t limit_bytes);
// For failures whose details must stay in the log (storage errors and the like): the client only
// learns that the server failed.
Problem internal_error();
// Logs `error` with `context` and gives internal_error().
Problem internal_error(const vmr::Error& error, std::string_view context);

// The standard text for a status ("Not Found", "Method Not Allowed", ...).
std::string status_text(int status);

template <class T>
class [[nodiscard]] Outcome {
 public:
  Outcome(T value) : state_(std::move(value)) {}            // NOLINT(google-explicit-constructor)
  Outcome(Problem problem) : state_(std::move(problem)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }

  const T& value() const& { return std::get<T>(state_); }
  T& value() & { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  const Problem& problem() const& { return std::get<Problem>(state_); }
  Problem&& problem() && { return std::get<Problem>(std::move(state_)); }

 private:
  std::variant<T, Problem> state_;
};

}  // namespace vmr::service::http
