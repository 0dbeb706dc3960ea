// The content-security policy that every HTML answer of the interface carries.
#pragma once

#include <string>
#include <string_view>

namespace vmr {

struct CspOrigins {
  std::string_view service;        // the service origin
  std::string_view asset;          // the host's local-asset origin (no local-file protocol is served)
  std::string_view ipc;            // the host's IPC origin
  std::string_view dev_server;     // the local development server
  std::string_view local_service;  // a local service instance
  std::string_view pay_trade;      // payment provider: trade gateway
  std::string_view pay_open_api;   // payment provider: open-API gateway
  std::string_view pay_cashier;    // payment provider: cashier
  std::string_view pay_static_1;   // payment provider: static assets
  std::string_view pay_static_2;
};

// The origins of this build (build settings plus the host's fixed ones).
CspOrigins build_csp_origins();

// The policy text, directive by directive in a fixed order. A source listed twice within one
// directive (two settings with the same value) is written once.
std::string content_security_policy(const CspOrigins& origins);

}  // namespace vmr
