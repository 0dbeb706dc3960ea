// Route handlers are plain functions of the state they serve and the request; these turn one into the
// handler the router takes.
#pragma once

#include <memory>

#include "http/router.h"

namespace vmr::service::api {

/** Binds `handler` to state that outlives the router (the service's API context). */
template <typename State>
auto bound(State& state, http::Outcome<http::Reply> (*handler)(State&, const http::Request&)) {
  return [&state, handler](const http::Request& request) { return handler(state, request); };
}

/** Binds `handler` to state the routes share and keep alive between them. */
template <typename State>
auto bound(std::shared_ptr<State> state,
           http::Outcome<http::Reply> (*handler)(State&, const http::Request&)) {
  return
      [state = std::move(state), handler](const http::Request& request) { return handler(*state, request); };
}

}  // namespace vmr::service::api
