#include "app/service.h"

#include "api/routes.h"
#include "app/data_dir.h"

namespace vmr::service::app {

Service::Service(Key, const Options& options, std::unique_ptr<db::Database> database)
    : options_(options),
      database_(std::move(database)),
      context_{*database_, shutdown_, options.test_endpoints},
      site_(options.web_root) {}

vmr::Result<std::unique_ptr<Service>> Service::start(const Options& options, const ExtraRoutes& extra) {
  if (vmr::Status prepared = prepare_data_dir(options.data_dir); !prepared) return prepared.error();
  vmr::Result<std::unique_ptr<db::Database>> database =
      db::Database::open(options.data_dir / kDatabaseFileName);
  if (!database) return database.error();

  auto service = std::make_unique<Service>(Key{}, options, std::move(database).value());
  http::Router router;
  api::add_api_routes(router, service->context_);
  if (extra) extra(router);
  service->server_ = std::make_unique<http::Server>(std::move(router), service->site_, service->shutdown_);

  vmr::Result<int> port = service->server_->bind(options.host, options.port);
  if (!port) return port.error();
  service->port_ = port.value();
  return service;
}

Service::~Service() {
  // The server goes first: its workers may still be using the database.
  if (server_) server_->stop();
  server_.reset();
}

std::string Service::origin() const {
  bool ipv6 = options_.host.find(':') != std::string::npos;
  std::string host = ipv6 ? "[" + options_.host + "]" : options_.host;
  return "http://" + host + ":" + std::to_string(port_);
}

}  // namespace vmr::service::app
