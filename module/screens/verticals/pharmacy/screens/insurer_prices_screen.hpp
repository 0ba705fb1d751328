#pragma once
// The current price agreements between insurers and medicines, narrowed by a search over the insurer and
// medicine names on the device, and the form that records a new agreement.

#include <string>

#include "data/models/pharmacy/pharmacy.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

namespace pharmacy {

struct PriceCard {
  ui::Key key = {};
  InsurerDrugPrice price = {};
  bool dark = false;
  ui::Node build(ui::BuildContext& context) const;
};

}  // namespace pharmacy

class InsurerPricesScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node body(ui::BuildContext& context);
  void openAdd();

  ui::TextController search_;
  std::string query_;
  // The form is opening or open: a second press opens no other.
  bool formOpen_ = false;
};
