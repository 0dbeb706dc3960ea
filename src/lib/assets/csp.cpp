/*
 * Builds a Content-Security-Policy string from a set of origins. build_csp_origins fills the set
 * from the build settings, and content_security_policy places the origins in fixed directives,
 * each written by directive. An origin left empty simply drops out of the policy.
 */
#include "assets/csp.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "build_settings.h"

namespace vmr {
namespace {

// Empty and repeated sources are skipped, and the first occurrence keeps its place: 'self', an
// empty string and 'self' again under img-src give "img-src 'self'; ". The comparison is by exact
// text.
void directive(std::string& policy, std::string_view name, std::initializer_list<std::string_view> sources) {
  std::vector<std::string_view> written;
  policy += name;
  for (std::string_view source : sources) {
    if (source.empty() || std::ranges::find(written, source) != written.end()) continue;
    written.push_back(source);
    policy += ' ';
    policy += source;
  }
  policy += "; ";
}

}  // namespace

CspOrigins build_csp_origins() {
  using namespace settings;
  return CspOrigins{
      .service = kServiceOrigin,
      .asset = "http://asset.localhost",
      .ipc = "http://ipc.localhost",
      .dev_server = kDevServerOrigin,
      .local_service = kLocalServiceOrigin,
      .pay_trade = kPayTradeGatewayOrigin,
      .pay_open_api = kPayOpenApiGatewayOrigin,
      .pay_cashier = kPayCashierOrigin,
      .pay_static_1 = kPayStaticOrigin1,
      .pay_static_2 = kPayStaticOrigin2,
  };
}

std::string content_security_policy(const CspOrigins& o) {
  std::string policy;
  directive(policy, "default-src", {"'self'"});
  directive(policy, "script-src", {"'self'"});
  directive(policy, "style-src", {"'self'", "'unsafe-inline'"});
  directive(policy, "img-src", {"'self'", "data:", "blob:", "asset:", o.asset, o.service});
  directive(policy, "font-src", {"'self'", "data:"});
  // Origins that coincide, such as equal gateway settings, are written once.
  directive(policy, "connect-src",
            {o.pay_trade, "'self'", "ipc:", o.ipc, o.dev_server, o.local_service, o.service, o.pay_open_api,
             o.pay_cashier, o.pay_static_1, o.pay_static_2});
  directive(policy, "worker-src", {"'self'", "blob:"});
  directive(policy, "frame-src", {o.pay_trade, "'self'", o.pay_open_api, o.pay_cashier, o.service});
  // Each directive ends in these two characters, so the string is long enough to cut.
  policy.resize(policy.size() - 2);  // the last "; "
  return policy;
}

}  // namespace vmr
