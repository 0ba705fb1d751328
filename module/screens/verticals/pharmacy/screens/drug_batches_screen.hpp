#pragma once
// The received batches of the pharmacy's medicines under three tabs (all, expiring within 30 days,
// expired), coloured by how soon they expire; the receipt of a new batch, which needs its expiry date, and
// a signed stock adjustment of a batch with its reason.

#include <functional>

#include "data/models/pharmacy/pharmacy.hpp"
#include "screens/verticals/pharmacy/screens/medicine_rules.hpp"
#include "ui/consumer_view.hpp"

namespace pharmacy {

struct BatchCard {
  ui::Key key = {};
  DrugBatch batch = {};
  bool dark = false;
  std::function<void()> onAdjust = {};
  ui::Node build(ui::BuildContext& context) const;
};

}  // namespace pharmacy

class DrugBatchesScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  pharmacy::BatchTab tab() const { return tab_; }

 private:
  ui::Node body(ui::BuildContext& context);
  void openReceive();
  void openAdjust(DrugBatch batch);

  pharmacy::BatchTab tab_ = pharmacy::BatchTab::all;
  // A form is opening or open: a second press opens no other.
  bool formOpen_ = false;
};
