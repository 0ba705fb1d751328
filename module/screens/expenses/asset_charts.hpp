#pragma once
// The three charts of the fixed-asset register, drawn from its summary's lists: cost against book value by
// category, assets by status, and purchase cost by year. Laid out three, two or one across by the row's
// width.

#include "data/models/expenses/asset_records.hpp"
#include "ui/ui.hpp"

struct AssetChartRow {
  ui::Key key = {};
  AssetSummary summary = {};
  ui::Node build(ui::BuildContext& context) const;
};
