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
#include "data/models/expenses/asset_records.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

struct _AddCostDialog {
  Asset asset;
  std::function<void(ui::SnackBar)> showMessage = {};
};

class _AddCostDialogState : public ui::ConsumerStatefulViewOf<_AddCostDialog> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;

 private:
  async::Task<void> pickDate();
  void _submit();
  async::Task<void> send(double amount);

  Asset asset_;  // read again after an unknown outcome
  Timestamp paidOn_{};
  std::string paymentMethod_ = "bank_transfer";
  ui::TextController description_;
  ui::TextController amount_;
  ui::TextController reference_;
  bool saving_ = false;
  std::string key_;
};

struct _DisposeDialog {
  Asset asset;
  std::function<void(ui::SnackBar)> showMessage = {};
};

class _DisposeDialogState : public ui::ConsumerStatefulViewOf<_DisposeDialog> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;

 private:
  async::Task<void> pickDate();
  void _submit();
  async::Task<void> send(double proceeds);

  ui::TextController amount_;
  Timestamp disposedOn_{};
  std::string paymentMethod_;  // the empty text is cash
  bool saving_ = false;
  std::string key_;
};

// The add-cost dialog for `asset` over `opener`; once the cost is recorded the register reloads and
// "Added to <name>" shows. True when a cost was added.
async::Task<bool> openAddCost(ui::StatefulView& opener, Asset asset);
// The disposal dialog for `asset` over `opener`; once the disposal is recorded the register reloads and
// "<name> disposed" shows. True when the asset was disposed of.
async::Task<bool> openDisposal(ui::StatefulView& opener, Asset asset);
