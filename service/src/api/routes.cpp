/*
 * Registers the routes of each API area, leaving out areas whose services the context lacks. The
 * pointers are tested once, at registration, so a service set later brings no routes with it.
 */
#include "api/routes.h"

#include "api/ai.h"
#include "api/annotations.h"
#include "api/auth.h"
#include "api/cite.h"
#include "api/dev_outbox.h"
#include "api/groups.h"
#include "api/health.h"
#include "api/membership.h"
#include "api/paper_chat.h"
#include "api/paper_reading.h"
#include "api/paper_upload.h"
#include "api/papers.h"
#include "api/rename_batches.h"
#include "api/shares.h"
#include "api/shell.h"
#include "api/summaries.h"
#include "api/testing.h"
#include "api/translation.h"

namespace vmr::service::api {

void add_api_routes(http::Router& router, const ApiContext& context) {
  add_health_routes(router);
  add_auth_routes(router, context);
  add_shell_routes(router, context);
  // The share and summary handlers dereference the library without a test of their own, so this
  // check protects them.
  if (context.library != nullptr) {
    add_group_routes(router, context);
    add_paper_routes(router, context);
    add_paper_upload_routes(router, context);
    add_paper_reading_routes(router, context);
    add_annotation_routes(router, context);
    add_share_routes(router, context);
    add_cite_routes(router, context);
    if (context.allowance != nullptr) add_membership_routes(router, context);
    if (context.ai != nullptr) {
      add_ai_routes(router, context);
      add_paper_chat_routes(router, context);
      // Translation needs three things at once: the library, the AI service and the translations.
      if (context.translations != nullptr) add_translation_routes(router, context);
    }
    // Outside the AI test, so stored summaries stay readable when no AI service is set.
    add_summary_routes(router, context);
  }
  if (context.library != nullptr && context.rename_batches != nullptr)
    add_rename_batch_routes(router, context);
  if (context.dev_outbox != nullptr) add_dev_outbox_routes(router, *context.dev_outbox, context.mail_queue);
  if (context.test_endpoints) add_testing_routes(router, context.shutdown);
}

}  // namespace vmr::service::api
