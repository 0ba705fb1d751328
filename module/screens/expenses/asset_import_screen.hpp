#pragma once
// The import of assets the business already had, at "/assets/import": the spreadsheet wizard with the
// asset columns, one row per payment (the rows of one asset name make one asset), batches of 500 that
// never split an asset's rows, and the switch that books them as owned before (owner equity) or as paid.
//
// The switch's value is taken when a check or an import starts and holds for all of its batches.

#include "screens/shared/sheet_import_screen.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

// The wizard's settings for the assets, without the send and the switch (the screen adds them).
SheetImportSettings assetImportSettings();

class AssetImportScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  bool alreadyOwned() const { return alreadyOwned_; }

 private:
  bool alreadyOwned_ = false;
};
