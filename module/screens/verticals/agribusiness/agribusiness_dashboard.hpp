#pragma once
// The farm module's home page: what waits on the user today, one activity card per switched-on line of
// farming, and the compact money analysis of the last three months. Every figure comes from the server's
// dashboard answer; the page only picks what to show and writes the numbers.
//
//   view<AgribusinessDashboard>(AgribusinessDashboardProps{.submodules = {"agribusiness_crops"}})

#include <string>
#include <utility>
#include <vector>

#include "core/utils/json.hpp"
#include "screens/verticals/agribusiness/agribusiness_modules.hpp"
#include "state/provider.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

// The dashboard answer, an object; reloads with every farm change, connection change, replayed outbox and
// business switch.
extern const state::FutureProvider<nlohmann::json> agriDashboardProvider;

// One line of the waiting panel.
struct AgriWaiting {
  std::string text = {};
  std::string icon = {};
  std::string route = {};
  ui::Color color = {};
  bool operator==(const AgriWaiting&) const = default;
};

// One activity card: its figures as (label, value) texts in order.
struct AgriFocusCard {
  std::string title = {};
  std::string icon = {};
  ui::Color color = {};
  std::string route = {};
  std::vector<std::pair<std::string, std::string>> figures = {};
  bool operator==(const AgriFocusCard&) const = default;
};

struct AgribusinessDashboardProps {
  AgriSubmodules submodules = {};
};

class AgribusinessDashboard final : public ui::ConsumerStatefulViewOf<AgribusinessDashboardProps> {
 public:
  // The waiting items and the cards of an answer for the switched-on submodules, in the page's order.
  static std::vector<AgriWaiting> _waiting(const nlohmann::json& answer, const AgriSubmodules& submodules);
  static std::vector<AgriFocusCard> _cards(const nlohmann::json& answer, const AgriSubmodules& submodules);
  // The number under the key, commas aside; 0 when it is missing or holds none.
  static double _n(const nlohmann::json& answer, const char* key);
  // Card columns: 3 from 1000 wide, 2 from 620, else 1.
  static int _columns(double width);

  ui::Node build(ui::BuildContext& context) override;

 private:
  void _go(const std::string& route);
};
