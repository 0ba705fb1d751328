#pragma once
// The two read-only summary sheets of the customer directory, opened from its menu as bottom sheets:
// the loyalty programme's figures (totals, how customers spread over the tiers, the customers with the
// most points), which is also the page at "/customers/loyalty", and the head counts of customers by state
// and type with a loyalty summary. The figures come from the server through the shared providers; the
// sheets work out only the tier shares.

#include <cstdint>
#include <string>

#include "async/task.hpp"
#include "ui/consumer_view.hpp"
#include "ui/scroll.hpp"

// A tier's share of all customers: the bar's fill (0..1) and its text with one decimal ("8.3%"). No
// customers give an empty bar and "0%".
struct TierShare {
  double fill = 0;
  std::string text;
};
TierShare tierShare(std::int64_t count, std::int64_t totalCustomers);

// Both sheets are resizable between their smallest and largest share of the window; a drag on the content
// resizes first, then scrolls.
class LoyaltyStatsSheet final : public ui::ConsumerView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::ScrollController scroll_;
};

class CustomerAnalyticsSheet final : public ui::ConsumerView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::ScrollController scroll_;
};

async::Task<void> showLoyaltyStatsSheet(ui::BuildContext& context);
async::Task<void> showCustomerAnalyticsSheet(ui::BuildContext& context);
