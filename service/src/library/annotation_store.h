// The annotations table: named statements, run on a connection the caller holds (inside its
// transaction where it needs one). Every statement is limited to one user's annotations.
#pragma once

#include <cstdint>
#include <vector>

#include "core/result.h"
#include "db/connection.h"
#include "library/annotation.h"

namespace vmr::service::library {

// The marks of the user's paper, by page, then id.
vmr::Result<std::vector<Annotation>> list_paper_annotations(db::Connection& connection, std::int64_t user_id,
                                                            std::int64_t paper_id);

// Adds the mark (its id is ignored) to its paper and gives its id.
vmr::Result<std::int64_t> insert_annotation(db::Connection& connection, std::int64_t user_id,
                                            const Annotation& annotation, std::int64_t now);

// Deletes the user's mark; false when the user has none with that id.
vmr::Result<bool> delete_annotation(db::Connection& connection, std::int64_t user_id, std::int64_t id);

}  // namespace vmr::service::library
