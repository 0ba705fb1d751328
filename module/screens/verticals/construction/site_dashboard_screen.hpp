#pragma once
// The construction dashboard: work on site and out to tender, what clients owe and the retention they hold,
// certified work against money spent by month, what needs attention and how each live project runs against
// its programme and budget; with the contract defaults new projects start from.
//
//   ui::view<SiteDashboardScreen>(SiteDashboardScreenProps{})

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/json.hpp"
#include "data/models/construction/construction_records.hpp"
#include "ui/consumer_view.hpp"

// One line of "Needs attention".
struct SiteAttentionItem {
  std::string icon = {};
  ui::Color color = {};
  std::string text = {};
  bool operator==(const SiteAttentionItem&) const = default;
};
// Overdue money, variations awaiting approval, unpaid wage sheets, then the projects past completion and
// those spending ahead of their progress (cost above progress + 10 points), in list order.
std::vector<SiteAttentionItem> siteAttentionItems(const ContractorOverview& overview);

// The contract defaults' fields, in the dialog's order.
enum ContractDefaultsField { kDefaultsRetention, kDefaultsRetentionLimit, kDefaultsVat, kDefaultsDefects, kDefaultsPaymentTerms,
                             kDefaultsPrefix, kDefaultsFieldCount };
struct ContractDefaultsForm {
  nlohmann::json body = nlohmann::json::object();
  std::array<std::string, kDefaultsFieldCount> errors = {};  // empty where the field reads
  bool valid() const;
};
// The body of a save of the contract defaults from the fields' texts: an empty percentage is 0, an empty
// defects period 180 days and empty payment terms 30 days; a field that holds something unreadable, or a
// percentage outside 0..100, is an error at that field.
ContractDefaultsForm contractDefaultsForm(const std::array<std::string, kDefaultsFieldCount>& texts);

struct SiteDashboardScreenProps {
  bool operator==(const SiteDashboardScreenProps&) const = default;
};

class SiteDashboardScreen final : public ui::ConsumerStatefulViewOf<SiteDashboardScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  // Reads the overview and the project lists again.
  void refresh();
};
