#pragma once
// The editors of the restaurant menu: a recipe or bill of materials (a modal from 900 wide, else a page),
// a main's sides (a page), a combo (a modal); and the mains tab that lists the mains with their sides.
// Each opener completes when its editor closes; a save reloads the lists it changed.
//
//   co_await openRecipeEditor(context(), recipe);                 // edit a dish recipe
//   co_await openRecipeEditor(context(), std::nullopt, true);     // a new bill of materials

#include <optional>

#include "async/task.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/models/production/production_records.hpp"
#include "screens/verticals/restaurant/menu/menu_rules.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

async::Task<void> openRecipeEditor(ui::BuildContext& context, std::optional<Recipe> recipe = std::nullopt, bool factory = false);
async::Task<void> openMainEditor(ui::BuildContext& context, std::optional<MainMeal> main = std::nullopt);
async::Task<void> openComboEditor(ui::BuildContext& context, std::optional<Recipe> combo = std::nullopt);

// `content` reading the providers of the page that opens it (a pop-up stands above the page's scope).
ui::Node withOpenerProviders(ui::BuildContext& opener, ui::Node content);

// Green, amber or red for a good, fair or poor figure; the muted text colour otherwise.
ui::Color menuToneColor(MenuTone tone, bool dark);

struct MainsTabProps {
  RefreshAction onRefresh = {};
};

// "Mains & sides": the mains that have sides, searched by main or side name.
class MainsTab final : public ui::ConsumerStatefulViewOf<MainsTabProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::TextController search_;
};

// Whether a main's name or one of its sides' names holds the trimmed, lower-cased search.
bool mainMatches(const MainMeal& main, std::string_view search);
