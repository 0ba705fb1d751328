#pragma once
// The dialog that adds a fixed asset to the register or edits one: name, category (with a quick create),
// purchase date and cost, depreciation method with useful life and salvage value, location, the account
// it was paid from, status and notes, sent in one request.
//
// A booked asset's cost and date are fixed: the fields are disabled and the save leaves them out. A create
// sends one idempotency key per dialog, kept across presses; a create whose outcome is unknown (its time
// ran out after it was sent) reloads the register before the failure shows, and the retry goes out under
// the same key.
//
//   spawnFor(*this, showAssetFormDialog(*this, asset), [this](bool saved) { if (saved) refresh(); });

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/expenses/asset_records.hpp"
#include "screens/expenses/asset_rules.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "ui/ui.hpp"

struct _AssetFormDialog {
  std::optional<Asset> asset = {};                  // none: a new asset
};

class _AssetFormDialogState : public ui::ConsumerStatefulViewOf<_AssetFormDialog> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  bool _isEditing() const { return props().asset.has_value(); }
  bool _ledgerLocked() const { return _isEditing() && props().asset->ledgerBooked; }

 protected:
  void initState() override;

 private:
  ui::Node categoryField(ui::BuildContext& context);
  ui::Node dateButton(ui::BuildContext& context);
  ui::Node depreciationFields();
  ui::Node paidFromField(ui::BuildContext& context);
  async::Task<void> pickDate();
  async::Task<void> _quickCreateCategory();
  AssetFormValues current() const;
  void _save();
  async::Task<void> save(nlohmann::json body);

  ui::TextController _nameController;
  ui::TextController _costController;
  ui::TextController _usefulLifeController;
  ui::TextController _salvageController;
  ui::TextController _locationController;
  ui::TextController _notesController;
  // The text fields and the values they edit: filled from the values when the dialog opens, read back into them.
  static const std::array<std::pair<ui::TextController _AssetFormDialogState::*, std::string AssetFormValues::*>, 6>
      kTextFields;
  AssetFormValues values_;
  AssetFormErrors errors_;
  std::optional<std::pair<std::int64_t, std::string>> keptCategory_;  // offered while the list lacks it
  bool saving_ = false;
  std::optional<std::string> failure_;  // why the last save did not go through
  WriteKey createKey_{"asset"};  // a new asset's, kept for the retries of the same content
};

// A dialog of the asset screens: `width` wide, the title, the fields in a column 14 apart, `failure` when
// given (said above the buttons: the page's snack bars lie under the dialog), the buttons; with `submit`
// (what its save button does), Enter in a one-line field without an Enter of its own saves.
ui::Node _assetDialogBody(ui::BuildContext& context, double width, const std::string& title, ui::Nodes fields,
                          ui::Nodes actions, const std::optional<std::string>& failure = std::nullopt,
                          std::function<void()> submit = {});


// Opens the form in a responsive dialog over `opener` (a tap outside does not close it); completes when it
// has closed: true when the asset was saved.
async::Task<bool> showAssetFormDialog(ui::StatefulView& opener, std::optional<Asset> asset);
