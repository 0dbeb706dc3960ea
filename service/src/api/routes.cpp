#include "api/routes.h"

#include "api/health.h"
#include "api/testing.h"

namespace vmr::service::api {

void add_api_routes(http::Router& router, const ApiContext& context) {
  add_health_routes(router);
  if (context.test_endpoints) add_testing_routes(router, context.shutdown);
}

}  // namespace vmr::service::api
