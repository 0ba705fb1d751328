#pragma once
// A patient's pharmacy history as the server assembles it, for a registered customer or a walk-in name:
// four counts, then the first ten prescriptions, dispenses, services and claims. Nothing is kept after the
// screen closes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/models/customers/customer.hpp"
#include "data/models/pharmacy/pharmacy.hpp"
#include "state/provider.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

// The first 500 active customers; dropped when no screen watches it.
extern const state::FutureProvider<std::vector<CustomerListItem>> pharmacyCustomersProvider;

namespace pharmacy {

// The most records a history section lists.
inline constexpr std::size_t kHistorySectionRows = 10;

struct HistoryTile {
  ui::Key key = {};
  std::string title = {};
  std::string subtitle = {};
  std::string end = {};
  bool dark = false;
  ui::Node build(ui::BuildContext& context) const;
};

struct PatientHistoryBody {
  ui::Key key = {};
  PharmacyPatientHistory history = {};
  bool dark = false;
  ui::Node build(ui::BuildContext& context) const;
};

}  // namespace pharmacy

class PatientHistoryScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  void load();

  std::optional<std::int64_t> customer_;
  ui::TextController name_;
  std::optional<PharmacyPatientHistory> history_;
  bool loading_ = false;
  std::optional<std::string> error_;
};
