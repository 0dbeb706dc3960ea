/*
 * Checks the policy text in two ways: one test compares the whole string for a set of made-up
 * origins, the other builds the policy from the build's own origins and searches it. The first
 * pins order and spacing, so a changed directive needs a changed expected text; the second looks
 * only at single sources.
 */
#include "assets/csp.h"

#include <gtest/gtest.h>

namespace vmr {
namespace {

TEST(ContentSecurityPolicy, ListsEveryDirectiveInOrder) {
  // Every origin differs, so nothing is merged and a source in the wrong place shows up in the
  // comparison.
  CspOrigins origins{.service = "https://api.vellumora.test",
                     .asset = "http://asset.localhost",
                     .ipc = "http://ipc.localhost",
                     .dev_server = "http://127.0.0.1:5173",
                     .local_service = "http://127.0.0.1:8000",
                     .pay_trade = "https://trade.pay.test",
                     .pay_open_api = "https://openapi.pay.test",
                     .pay_cashier = "https://cashier.pay.test",
                     .pay_static_1 = "https://a.static.pay.test",
                     .pay_static_2 = "https://b.static.pay.test"};
  // The trade gateway stands before 'self' in both connect-src and frame-src, while the two static
  // origins appear under connect-src alone.
  EXPECT_EQ(
      content_security_policy(origins),
      "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
      "img-src 'self' data: blob: asset: http://asset.localhost https://api.vellumora.test; "
      "font-src 'self' data:; "
      "connect-src https://trade.pay.test 'self' ipc: http://ipc.localhost http://127.0.0.1:5173 "
      "http://127.0.0.1:8000 https://api.vellumora.test https://openapi.pay.test https://cashier.pay.test "
      "https://a.static.pay.test https://b.static.pay.test; "
      "worker-src 'self' blob:; "
      "frame-src https://trade.pay.test 'self' https://openapi.pay.test https://cashier.pay.test "
      "https://api.vellumora.test");
}

TEST(ContentSecurityPolicy, WritesASourceOncePerDirective) {
  // The default build plays every payment origin and the service on loopback.
  const std::string policy = content_security_policy(build_csp_origins());
  const auto connect = policy.substr(
      policy.find("connect-src"), policy.find(';', policy.find("connect-src")) - policy.find("connect-src"));
  // The first and last positions differ as soon as the origin is written twice.
  EXPECT_EQ(connect.find("http://127.0.0.1:8000"), connect.rfind("http://127.0.0.1:8000")) << connect;
  EXPECT_NE(connect.find("http://127.0.0.1:8001"), std::string::npos);
  EXPECT_EQ(policy.find("'unsafe-eval'"), std::string::npos);
}

}  // namespace
}  // namespace vmr
