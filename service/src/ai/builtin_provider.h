// The built-in extractive engine as a provider: needs no network and no model; its summaries are
// sentences of the paper itself (see extractive_summary.h).
#pragma once

#include "ai/provider.h"

namespace vmr::service::ai {

class BuiltinProvider final : public Provider {
 public:
  std::vector<ModelEntry> models() const override { return {ModelEntry{kBuiltinModel, false}}; }
  vmr::Result<Usage> summarize(const SummaryRequest& request, const TextSink& sink,
                               const tasks::CancelToken& cancel) override;
};

}  // namespace vmr::service::ai
