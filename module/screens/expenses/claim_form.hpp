#pragma once
// The sheet in which a staff member files a new expense claim: its title, amount and description. The
// save checks the title and the amount first, then creates the claim under one idempotency key per sheet,
// kept across presses and retries, so a retry after a lost answer cannot file the claim twice.
//
//   spawnFor(*this, openClaimFormSheet(*this, [this] { reload(); }));

#include <functional>
#include <string>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

struct _ClaimForm {
  std::function<void()> onSaved = {};  // once, after a successful save
};

class _ClaimFormState final : public ui::ConsumerStatefulViewOf<_ClaimForm> {
 public:
  ui::Node build(ui::BuildContext& context) override;
 private:
  void _save();
  async::Task<void> save(nlohmann::json body);

  ui::TextController title_;
  ui::TextController amount_;
  ui::TextController description_;
  bool saving_ = false;
  WriteKey createKey_{"claim"};  // kept for the retries of the same claim
};

// Opens the form in a bottom sheet over `opener` that may take the full height; `onSaved` runs after a
// successful save and the sheet closes then. Completes when the sheet has closed: true when a claim was
// saved.
async::Task<bool> openClaimFormSheet(ui::StatefulView& opener, std::function<void()> onSaved);
