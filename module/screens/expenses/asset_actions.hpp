#pragma once
// The two register actions that change what an asset is worth: adding a later cost to it (duty, clearing,
// transport, installation), which the server adds to its cost, and disposing of it (sold or written off on
// a date, for an amount received), with the gain or loss against the current book value shown beforehand.
//
// Each dialog sends its own request and stays open with what was typed when the server refuses it. Its one
// idempotency key is made when it opens and kept across presses; after an outcome that is unknown (its
// time ran out after it was sent) the dialog reads the asset again before a retry, and a disposal the
// server has already recorded counts as done.
//
//   spawnFor(*this, openAddCost(*this, asset));    // "Added to <name>" and the register reloads
//   spawnFor(*this, openDisposal(*this, asset));   // "<name> disposed" and the register reloads

#include <functional>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/expenses/asset_records.hpp"
#include "screens/shared/save_sheet.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

struct _AssetDialog {
  Asset asset;
};

// What both dialogs share: the day the payment or disposal falls on (today when the dialog opens) and the
// write's idempotency key (kept for the retries of the same content). A write on its way holds the dialog
// and locks its fields (`saving_`); why it failed is said above the buttons (`failure_`).
class _AssetDialogState : public SaveSheet<_AssetDialog, ui::ConsumerStatefulViewOf<_AssetDialog>> {
 protected:
  explicit _AssetDialogState(std::string keyPrefix) : key_(keyPrefix) {}
  void initState() override;
  // The day picker over the days `asset` allows, titled `title`.
  async::Task<void> pickDate(Asset asset, std::string title);
  // Sends `amount` through `send` with the dialog held; it closes with true once recorded.
  void startSaving(double amount, const char* what);
  // Completes with why the write failed, none once it was recorded.
  virtual async::Task<std::optional<std::string>> send(double amount) = 0;

  // Says why the fields are free again (a refusal, a check), above the dialog's buttons.
  void say(std::string failure);

  Timestamp day_{};
  WriteKey key_;
};

class _AddCostDialogState final : public _AssetDialogState {
 public:
  _AddCostDialogState() : _AssetDialogState("asset-cost") {}
  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;
  async::Task<std::optional<std::string>> send(double amount) override;

 private:
  void _submit();

  Asset asset_;  // read again after an unknown outcome
  std::string paymentMethod_ = "bank_transfer";
  ui::TextController description_;
  ui::TextController amount_;
  ui::TextController reference_;
};

class _DisposeDialogState final : public _AssetDialogState {
 public:
  _DisposeDialogState() : _AssetDialogState("asset-disposal") {}
  ui::Node build(ui::BuildContext& context) override;

 protected:
  async::Task<std::optional<std::string>> send(double proceeds) override;

 private:
  void _submit();

  ui::TextController amount_{"0"};
  std::string paymentMethod_;  // the empty text is cash
};

// The add-cost dialog for `asset` over `opener`; once the cost is recorded the register reloads and
// "Added to <name>" shows. True when a cost was added.
async::Task<bool> openAddCost(ui::StatefulView& opener, Asset asset);
// The disposal dialog for `asset` over `opener`; once the disposal is recorded the register reloads and
// "<name> disposed" shows. True when the asset was disposed of.
async::Task<bool> openDisposal(ui::StatefulView& opener, Asset asset);
