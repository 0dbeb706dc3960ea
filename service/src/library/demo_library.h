// The demo account's library, for `--seed-demo`: nested groups ("机器学习" with "Transformer" and
// "强化学习" inside, and "材料科学") holding multi-page PDF papers that the service writes itself with
// cairo, with title, authors, year and DOI that the PDF reader finds again. The first paper carries a
// highlight, an underline and a note, so that the reader and the annotated export have marks to show.
#pragma once

#include <string_view>

#include "core/result.h"
#include "db/database.h"
#include "library/library.h"

namespace vmr::service::library {

// Makes sure the account with address `email` has every demo group and every demo paper (a paper
// counts as present when its group holds a file of the same name). Idempotent: a second run adds
// nothing; a demo group or paper that was deleted is added again. Fails when the account does not
// exist.
vmr::Status seed_demo_library(Library& library, db::Database& database, std::string_view email);

}  // namespace vmr::service::library
