#pragma once
// The insurers and schemes the pharmacy bills: a search over name, code and scheme, a card per insurer
// (its cover, its price agreements and what it owes) that opens the insurer's page, and "Add insurer",
// which opens the form that creates one.

#include <optional>
#include <string>
#include <vector>

#include "data/models/pharmacy/pharmacy.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/geometry.hpp"

namespace pharmacy {

// The insurers whose name, code or scheme holds the trimmed search in any letter case, in their order;
// all of them for a blank search.
std::vector<Insurer> filterInsurers(const std::vector<Insurer>& insurers, const std::string& search);

struct InsurerBadge {
  std::string text;
  ui::Color color;
};
// The badges of an insurer's card, in order: "80% cover" (green), "3 drug prices" (amber, from 1), "Owes "
// and the compact amount (red, above 0).
std::vector<InsurerBadge> insurerBadges(const Insurer& insurer);

// The default coverage of the create form: a typed number (the business's separators) from 0 to 100, else none.
std::optional<double> insurerCoverage(const std::string& text);

}  // namespace pharmacy

class InsurersScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node list(ui::BuildContext& context);
  void openCreate();

  ui::TextController search_;
  std::string searchText_;
  bool creating_ = false;
};
