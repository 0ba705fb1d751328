#pragma once
// The insurance claims of the business until they are paid: a search, an "Unpaid only" toggle and one
// chip per status over the loaded list; a claim's details; the payment received from the insurer (an
// amount above the outstanding amount is asked about first) and the appeal of a rejected or partly paid
// claim.

#include <functional>
#include <string>

#include "data/models/pharmacy/pharmacy.hpp"
#include "screens/verticals/pharmacy/screens/claims_rules.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

namespace pharmacy {

struct ClaimCard {
  ui::Key key = {};
  InsuranceClaim claim = {};
  bool dark = false;
  std::function<void()> onOpen = {};
  std::function<void()> onAppeal = {};
  std::function<void()> onRecordPayment = {};
  ui::Node build(ui::BuildContext& context) const;
};

// One row of the details: the label in a column 150 wide, the value wrapping beside it.
ui::Node claimDetailRow(const std::string& label, const std::string& value);

struct ClaimDetailsContent {
  ui::Key key = {};
  InsuranceClaim claim = {};
  ui::Node build(ui::BuildContext& context) const;
};

// A bottom sheet below 720 wide, a dialog at most 720 wide from there; completes when it is closed.
async::Task<void> showClaimDetails(ui::BuildContext& context, InsuranceClaim claim);

}  // namespace pharmacy

class InsuranceClaimsScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  const pharmacy::ClaimFilters& filters() const { return filters_; }

 private:
  ui::Node body(ui::BuildContext& context);
  void recordPayment(InsuranceClaim claim);
  void appealClaim(InsuranceClaim claim);
  void openDetails(InsuranceClaim claim);

  ui::TextController search_;
  pharmacy::ClaimFilters filters_;
  // A sheet is opening or open: a second press opens no other.
  bool sheetOpen_ = false;
};
