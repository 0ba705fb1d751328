#pragma once
// The customer directory at "/customers/list": the shared customer list as cards in 3, 2 or 1 columns by
// width, a search 250 ms after the last key, filter chips by type, loyalty tier and active state, and the
// ways to open, add, import and export customers. Further pages load as the grid is scrolled to its end;
// offline the list is the device's copy.
//
// Export and the loyalty and analytics sheets are plugged in by the files that build them
// (`CustomerListHooks`); an entry not plugged in is not offered.

#include <functional>
#include <optional>
#include <string>

#include "async/coordination.hpp"
#include "async/stream.hpp"
#include "screens/shared/widgets/server_return_reload.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

struct CustomerListHooks {
  using Action = std::function<void(ui::BuildContext&)>;
  // Runs with the list screen's context and lifetime: what it reports after an await needs the screen.
  using ScreenAction = std::function<void(ui::BuildContext&, async::LifetimeToken)>;
  ScreenAction exportCustomers;
  Action loyaltyStats, analytics;
  static CustomerListHooks& instance();
};

// The tint of a loyalty tier, compared exactly ("Bronze" and any other text: brown).
ui::Color customerTierColor(const std::string& tier);
// The columns of the customer grid `width` wide.
int customerGridColumns(double width);

class CustomerListScreen final : public ui::ConsumerStatefulView {
 public:
  static constexpr auto kSearchDelay = std::chrono::milliseconds(250);

  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  void _onSearchChanged(const std::string& text);

 private:
  ui::Node titleBar(ui::BuildContext& context);
  ui::Node filterChips(ui::BuildContext& context);
  ui::Node customerArea(ui::BuildContext& context);
  ui::Node card(ui::BuildContext& context, std::size_t index);
  void clearAll();
  void openCreate();

  ui::TextController search_;
  std::string lastSearch_;
  async::Debouncer searchTimer_{kSearchDelay};
  std::optional<std::string> selectedType_;
  std::optional<std::string> selectedTier_;
  std::optional<bool> selectedActive_;
  ServerReturnReload serverReturn_;
};
