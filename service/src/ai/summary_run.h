// One summary run, as task-runner work: read the paper's text, have the model's provider write the
// summary while its text streams to the client, store it and settle the allowance.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ai/event_stream.h"
#include "ai/paper_texts.h"
#include "ai/provider.h"
#include "common/clock.h"
#include "db/database.h"
#include "membership/allowance.h"
#include "tasks/cancel_token.h"
#include "tasks/task_runner.h"

namespace vmr::service::ai {

inline constexpr const char* kSummaryFailed = "生成总结失败";

struct SummaryRun {
  db::Database& database;
  const common::Clock& clock;
  membership::Allowance& allowance;
  PaperTexts& texts;
  Provider& provider;
  EventStream events;
  std::int64_t user_id = 0;
  std::int64_t paper_id = 0;
  std::string model;
  std::string mode;
  std::string mode_title;
  std::int64_t task_id = 0;
  std::int64_t hold_id = 0;

  // Set by the work once the summary is stored and charged. The runner calls ended() after work()
  // on the same thread (or without work() when the task never started), so no lock is needed.
  bool settled = false;
  std::int64_t tokens_used = 0;
  std::string failure;  // the message sent to the client when the run failed

  // The work the runner runs.
  void work(const tasks::CancelToken& cancel);
  // How the runner tells it ended: refunds unless settled, records the task, ends the stream.
  void ended(const tasks::TaskEnd& end);
};

}  // namespace vmr::service::ai
