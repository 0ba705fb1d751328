#pragma once
// The working screen of one service check (a table's check, a takeaway or a bar tab) at
// "/verticals/restaurant/checks/:id" and "/verticals/bar/tabs/:id": the menu to add dishes from beside the
// check with its lines by course and its totals (two tabs under 900 wide), and every action that moves the
// check on: adding and changing lines, sending to the kitchen or bar, firing held courses, the bill,
// payment and freeing the table.
//
// One server action runs at a time (`_run`, under the busy flag; a second one is dropped), and a success
// reloads the check, the open checks and the tables. An add flow holds the adding flag from its first step
// to its last, dialogs included, so that the menu cannot start another.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/restaurant/kitchen_slip.hpp"
#include "data/models/restaurant/service_check.hpp"
#include "core/utils/write_key.hpp"
#include "ui/consumer_view.hpp"

struct CheckScreenProps {
  std::int64_t checkId = 0;
};

class CheckScreen final : public ui::ConsumerStatefulViewOf<CheckScreenProps> {
 public:
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  bool busy() const { return busy_; }
  bool adding() const { return adding_; }
  bool lastActionFailed() const { return lastActionFailed_; }
  const std::string& menuSearch() const { return search_; }

  // Runs one server action under the busy flag; dropped while another runs. Never fails.
  using Action = std::function<async::Task<void>()>;
  async::Task<void> _run(Action action, std::optional<std::string> done = std::nullopt);
  // `_run` for a dialog that stays open until its action went through: none once done, else the failure
  // for the dialog to say (after an unknown outcome "It may have been recorded - check the list before trying
  // again", the check read again).
  async::Task<std::optional<std::string>> _runInDialog(Action action, std::optional<std::string> done = std::nullopt);
  void _reload();
  void _searchMenu(const std::string& text);

  async::Task<void> _add(ServiceCheck check, Product product, ServiceSettings settings, bool configure);
  async::Task<void> _changeQuantity(ServiceCheck check, CheckItem line, double quantity);
  async::Task<void> _itemActions(ServiceCheck check, CheckItem line, ServiceSettings settings);
  async::Task<void> _send(ServiceCheck check, ServiceSettings settings);
  async::Task<void> _fire(ServiceCheck check, int course, ServiceSettings settings);
  async::Task<void> _bill(ServiceCheck check, ServiceSettings settings);
  async::Task<void> _pay(ServiceCheck check);
  async::Task<void> _guestLeft(ServiceCheck check);

  // The "More" menu and its flows (check_more.cpp).
  async::Task<void> _more(ServiceCheck check, ServiceSettings settings);
  async::Task<void> _transfer(ServiceCheck check);
  async::Task<void> _split(ServiceCheck check);
  async::Task<void> _merge(ServiceCheck check);

 private:
  async::Task<void> _pickMeal(ServiceCheck check, Product product, ServiceSettings settings, bool configure);
  // Adds the line chosen for `product` with the sides chosen for it (or joins an unsent line of the same dish):
  // none once added, else the failure to say; empty when the sides sheet was dismissed and nothing was sent.
  // With `keys` (a dialog's), the lines go under its key for their content.
  async::Task<std::optional<std::string>> _addLine(ServiceCheck check, Product product, std::vector<ModifierGroupInfo> groups,
                                                   nlohmann::json line, std::shared_ptr<WriteKey> keys = nullptr);
  // `_runInDialog` of `write` under the key `keys` holds for `content`: the same content pressed again after an
  // unknown outcome goes under its first key; other content waits until the first outcome is known.
  async::Task<std::optional<std::string>> _keyedInDialog(std::shared_ptr<WriteKey> keys, nlohmann::json content,
                                                         std::function<async::Task<void>(std::string key)> write);
  // The write that sets a line's quantity (0 or less voids it).
  Action _quantityChange(const ServiceCheck& check, const CheckItem& line, double quantity);
  // The side lines chosen for a main; none when the sheet was dismissed.
  async::Task<std::optional<std::vector<nlohmann::json>>> _chooseSides(Product product, nlohmann::json line);
  async::Task<void> _handOverSlip(KitchenSlip slip, std::string place);

  ServiceSettings settingsFor(const ServiceCheck& check);
  ui::Node loaded(ui::BuildContext& context, const ServiceCheck& check);
  ui::Nodes appBarActions(const ServiceCheck& check);
  void spawn(async::Task<void> task, const char* what);

  bool busy_ = false;
  bool adding_ = false;
  bool lastActionFailed_ = false;
  std::optional<std::int64_t> category_;
  std::string search_;
  async::Debouncer searchTimer_{std::chrono::milliseconds(250)};
  int course_ = 1;
  int tab_ = 0;
};
