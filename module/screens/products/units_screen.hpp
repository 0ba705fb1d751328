#pragma once
// The business's units of measurement, grouped by category: created, edited, switched on or off and
// deleted; units made offline keep a temporary negative id until they sync.

#include <optional>
#include <set>
#include <string>

#include "async/task.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/catalogue/unit_of_measurement.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

// Downloads units and categories again when online (the pull-down and the opening of the lookup screens).
async::Task<void> revalidateCatalogueLookups();

class UnitsScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;

 private:
  async::Task<void> showUnitSheet(std::optional<UnitOfMeasurement> unit);
  async::Task<void> toggleActive(UnitOfMeasurement unit);
  async::Task<void> confirmDelete(UnitOfMeasurement unit);
  void refreshUnitLists();
  std::string unitError();
  // What a failed unit write says: that it may have been recorded when its outcome is not known.
  std::string unitFailure(const std::string& prefix);

  ui::TextController search_;
  std::string searchText_;
  std::set<std::string> folded_;
  // The keys of the units' switches and deletes (the decision and the unit), kept until one is answered.
  DecisionKeys keys_{[](const std::string&) { return newClientKey("unit"); }};
};
