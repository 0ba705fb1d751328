#pragma once
// The bar's open tabs, oldest first, as tiles the bartender finds by name, number or bartender and filters
// by what waits on them; a new tab opens for a name or a registered customer (`openBarTab`, which the bar
// dashboard uses too). The tabs reload every 20 seconds.
//
//   ui::view<BarTabsScreen>(BarTabsScreenProps{})
//   spawnFor(*this, openBarTab(*this, container(), tabKey_), "opening a tab");

#include <chrono>
#include <functional>

#include "async/loop.hpp"
#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/restaurant/service_check.hpp"
#include "state/container.hpp"
#include "screens/verticals/restaurant/restaurant_seating.hpp"
#include "ui/consumer_view.hpp"

// Asks for the tab's name (or customer), opens the tab under `key` (a member of `screen`, so that the same
// tab opened again after an answer that never came goes under the first key), reloads the tabs and the bar
// summary and shows the new tab over `screen`; a failure is shown in a snack bar.
async::Task<void> openBarTab(const ui::StatefulView& screen, state::Container& providers, WriteKey& key);

// One open tab: its colour stripe, title, total, second line and badges.
struct BarTabTile {
  ui::Key key = {};
  ServiceCheck tab = {};
  std::function<void()> onTap = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct BarTabsScreenProps {
  bool operator==(const BarTabsScreenProps&) const = default;
};

class BarTabsScreen final : public ui::ConsumerStatefulViewOf<BarTabsScreenProps> {
 public:
  static constexpr auto kReloadEvery = std::chrono::seconds(20);

  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;
  void _refresh();

 private:
  async::ScopedTimer reload_;
  WriteKey tabKey_ = openingKey();
};
