#pragma once
// The two sides of the check screen: the menu (course chips, search, category chips and the product cards
// of the first 80 sellable products for the category and search) and the check (the lines by course, the
// totals and the buttons that move the check on), with the bar that leads from the menu to the check on
// narrow windows. Both hold no state of their own: the screen gives them everything on each build.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/models/catalogue/product.hpp"
#include "data/models/restaurant/service_check.hpp"
#include "state/provider.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

// ---- the menu ----

struct CheckMenuQuery {
  std::optional<std::int64_t> category = std::nullopt;
  std::string search = {};
  bool operator==(const CheckMenuQuery&) const = default;
};
std::size_t hashValue(const CheckMenuQuery& query);

// One page of 80 active sellable products for the query, keeping those marked sellable with an id.
extern const state::FutureProviderFamily<std::vector<Product>, CheckMenuQuery> checkMenuProvider;

struct CheckMenuPanelProps {
  ServiceSettings settings = {};
  bool notTab = true;
  int course = 1;
  std::function<void(int)> onCourse = {};
  std::optional<std::int64_t> category = std::nullopt;
  std::string search = {};
  std::function<void(std::optional<std::int64_t>)> onCategory = {};
  std::function<void(const std::string&)> onSearch = {};
  std::function<void(const Product&)> onAdd = {};        // none: the cards cannot add
  std::function<void(const Product&)> onConfigure = {};  // none: no options button
  std::map<std::int64_t, double> quantities = {};
};

class CheckMenuPanel final : public ui::ConsumerViewOf<CheckMenuPanelProps> {
 public:
  // The field starts with the search in force (the panel is made again when the Menu tab comes back).
  void initState() override { search_.setText(props().search); }
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node products(ui::BuildContext& context);
  ui::TextController search_;
  // Holds the dishes' cards, one Tab stop: the arrow keys move among them.
  ui::FocusNode grid_{"check-menu-grid"};
};

// ---- the check ----

struct CheckPanelProps {
  ServiceCheck check = {};
  ServiceSettings settings = {};
  bool busy = false;
  std::function<void(const CheckItem&)> onItem = {};
  std::function<void(const CheckItem&, double)> onQuantity = {};
  std::function<void()> onSend = {};
  std::function<void(int)> onFire = {};
  std::function<void()> onBill = {};
  std::function<void()> onPay = {};
  std::function<void()> onGuestsLeft = {};
  std::function<void(std::int64_t)> onOpenSale = {};
};

struct CheckPanel {
  ui::Key key = {};
  CheckPanelProps props = {};
  ui::Node build(ui::BuildContext& context) const;
};

// A label and an amount as money; the grand total large and extra bold.
struct CheckTotalLine {
  ui::Key key = {};
  std::string label = {};
  double amount = 0;
  bool emphasised = false;
  ui::Node build(ui::BuildContext& context) const;
};

// The total lines of a check: "Items", "Free with order", the service charge, "Total". The bill leaves
// the rate out of the service charge's label.
ui::Nodes checkTotalLines(const ServiceCheck& check, const ServiceSettings& settings, bool withRate);

// "View bill · " and the total, with the quantity not yet sent before it while lines are pending.
std::string toTheBillLabel(const ServiceCheck& check);

struct ToTheBillBar {
  ui::Key key = {};
  ServiceCheck check = {};
  std::function<void()> onPressed = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The chip text of a line's status: "Not sent", "Held", "Cooking" ("Sent to bar" on a tab), "Ready",
// "Served", else "Voided".
std::string checkLineStatusText(const std::string& status, bool tab);
