/*
 * Lists, creates and deletes annotations for the signed-in user. Each handler has target() turn
 * the request into a pair of user id and path id, and passes both to library::Annotations, so no
 * call there is made without saying for whom. The routes share one Marks object.
 */
#include "api/annotations.h"

#include <memory>

#include "api/auth_input.h"
#include "api/library_input.h"
#include "api/route_binding.h"
#include "library/annotations.h"
#include "library/papers.h"

namespace vmr::service::api {
namespace {

using http::Outcome;
using http::Reply;
using http::Request;

// Room for the largest mark the rules allow: a thousand rectangles and two texts of ten thousand
// characters, escaped.
constexpr std::size_t kMaxAnnotationBodyBytes = 512 * 1024;

// What the handlers share: the context for the sign-in, and the annotations built on its database
// and clock. One instance serves all requests, so nothing belonging to a single request may be
// kept here.
struct Marks {
  const ApiContext& context;
  library::Annotations annotations;

  explicit Marks(const ApiContext& api) : context(api), annotations(api.database, api.clock) {}
};

// The caller and the id in the path; a malformed id names nothing that exists.
Outcome<std::pair<std::int64_t, std::int64_t>> target(const Marks& marks, const Request& request,
                                                      const char* missing) {
  // The sign-in comes before the id, so a caller without one gets 401 even when the id is
  // malformed.
  Outcome<accounts::User> user = marks.context.require_user(request);
  if (!user) return std::move(user).problem();
  std::optional<std::int64_t> id = path_id(request, "id");
  if (!id) return http::Problem{404, missing, {}, false};
  return std::pair{user.value().id, *id};
}

// In the pair, first is the user's id and second the paper's. Both are 64-bit integers, so the
// compiler would not notice them swapped.
Outcome<Reply> list(Marks& marks, const Request& request) {
  Outcome<std::pair<std::int64_t, std::int64_t>> paper = target(marks, request, library::kPaperNotFound);
  if (!paper) return std::move(paper).problem();
  Outcome<std::vector<library::Annotation>> listed =
      marks.annotations.list(paper.value().first, paper.value().second);
  if (!listed) return std::move(listed).problem();
  nlohmann::json body = nlohmann::json::array();
  for (const library::Annotation& annotation : listed.value()) body.push_back(library::to_json(annotation));
  return Reply::json(body);
}

// Nothing is stored until the sign-in, the id, the JSON and the annotation's rules have all
// passed, in that order. The reply is built from what create() returned, not from what the client
// sent.
Outcome<Reply> create(Marks& marks, const Request& request) {
  Outcome<std::pair<std::int64_t, std::int64_t>> paper = target(marks, request, library::kPaperNotFound);
  if (!paper) return std::move(paper).problem();
  Outcome<nlohmann::json> body = read_json_object(request);
  if (!body) return std::move(body).problem();
  Outcome<library::Annotation> annotation = library::read_new_annotation(body.value());
  if (!annotation) return std::move(annotation).problem();
  Outcome<library::Annotation> created =
      marks.annotations.create(paper.value().first, paper.value().second, std::move(annotation).value());
  if (!created) return std::move(created).problem();
  return Reply::json(library::to_json(created.value()), 201);
}

// The id in this path is an annotation's, not a paper's, hence the other not-found text.
Outcome<Reply> remove(Marks& marks, const Request& request) {
  Outcome<std::pair<std::int64_t, std::int64_t>> annotation =
      target(marks, request, library::kAnnotationNotFound);
  if (!annotation) return std::move(annotation).problem();
  Outcome<vmr::Ok> removed = marks.annotations.remove(annotation.value().first, annotation.value().second);
  if (!removed) return std::move(removed).problem();
  return Reply::empty(204);
}

}  // namespace

void add_annotation_routes(http::Router& router, const ApiContext& context) {
  // The handlers run long after this function has returned, so the object they share is held by a
  // shared_ptr; a local one would be gone by then.
  auto marks = std::make_shared<Marks>(context);
  router.get("/api/papers/{id}/annotations", bound(marks, list));
  router.post("/api/papers/{id}/annotations", bound(marks, create),
              http::RouteOptions{kMaxAnnotationBodyBytes});
  router.del("/api/annotations/{id}", bound(marks, remove));
}

}  // namespace vmr::service::api
