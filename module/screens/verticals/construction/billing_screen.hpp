#pragma once
// The billing page of the construction module at "/verticals/construction/certificates": the certificates
// of every project, by default those clients still owe on (soonest due first, under the sum owed), or all
// of them in the server's order.
//
//   ui::view<BillingScreen>(BillingScreenProps{})

#include <string>
#include <vector>

#include "data/models/construction/construction_records.hpp"
#include "ui/consumer_view.hpp"

// The rows in the order shown: owed ones by due date, undated last; all of them as received.
std::vector<Certificate> billingRows(std::vector<Certificate> certificates, bool owed);
// "<sum of balances> owed on <n> certificate(s)".
std::string owedLine(const std::vector<Certificate>& certificates);

struct BillingScreenProps {
  bool operator==(const BillingScreenProps&) const = default;
};

class BillingScreen final : public ui::ConsumerStatefulViewOf<BillingScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  bool owed_ = true;
};
