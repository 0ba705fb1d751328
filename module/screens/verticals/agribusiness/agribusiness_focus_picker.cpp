/*
 * Draws a page of tickable lines of business and switches the ticked ones on for the business. A
 * tap on a tile runs the callback that build() gave it, which calls toggle(); that keeps the
 * module keys in chosen_ and the redraw takes the ticks from there. The button starts _save(),
 * which awaits one repository write per key and then invalidates the module providers, so that
 * whoever watches them loads the new state. saving_ ties the two together: while it is set the
 * tiles are disabled, a spinner stands in for the button and a second _save() returns at once.
 */
#include "screens/verticals/agribusiness/agribusiness_focus_picker.hpp"

#include <algorithm>

#include "core/widgets/app_snack_bar.hpp"
#include "data/models/agribusiness/agri_records.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/tenant_config_provider.hpp"

namespace {

using namespace ui;

constexpr Color kAgriPickerFailure = Color::argb(0xFFEF4444);

// Holds no state of its own: the picker makes new tiles on each build from chosen_ and saving_. A
// tap changes nothing here; it calls onToggle, and the rebuild that follows brings the new tick.
struct AgriFocusTile {
  AgriFocusOption option;
  bool ticked = false;
  bool enabled = true;
  std::function<void()> onToggle = {};

  Node build(BuildContext& context) const {
    const auto& colors = context.theme().colors;
    const Color muted = colors.onSurfaceVariant;
    // Card and tick box share this one callback. It is empty when the tile is disabled, so the
    // selection cannot change under a running save. The tick box's new value is ignored, because
    // the picker flips the key itself.
    std::function<void()> toggle = enabled ? onToggle : std::function<void()>{};
    // tap-only: the card widens the tick box's tap; the tick box in it takes Tab and Enter.
    return GestureDetector{
        .key = "agri-focus-" + option.key,
        .onTap = toggle,
        .hoverColor = colors.primary.withOpacity(0.04),
        .overlayRadius = BorderRadius::all(12),
        .enabled = enabled,
        .child = Box{.padding = EdgeInsets::symmetric(12, 10),
                     .color = ticked ? colors.primary.withOpacity(0.06) : Color{},
                     .border = {.color = ticked ? colors.primary : colors.outline.withOpacity(0.4), .width = 1},
                     .radius = BorderRadius::all(12),
                     .opacity = enabled ? 1.0 : 0.6,
                     .child = Row{.gap = 12,
                                  .children = {Checkbox{.key = "agri-focus-tick-" + option.key,
                                                        .value = ticked,
                                                        .onChanged = enabled ? [toggle](bool) { toggle(); }
                                                                             : std::function<void(bool)>{},
                                                        .enabled = enabled},
                                               Icon{.name = option.icon, .size = 24, .color = colors.primary},
                                               Expanded{.child = Column{
                                                            .gap = 2,
                                                            .mainAxisSize = MainAxisSize::min,
                                                            .children = {Text{.text = option.title, .style = {.weight = 700}},
                                                                         Text{.text = option.subtitle,
                                                                              .style = {.size = 13, .color = muted}}}}}}}}};
  }
};

}  // namespace

// The entries are filled by position: title, subtitle, icon, key. The key is what _save() sends as
// the module to switch on, and it also names the tile's widgets, so two entries must not share
// one. The list is built on the first call and lives until the program ends, so the reference may
// be kept.
const std::vector<AgriFocusOption>& AgriFocusPicker::options() {
  static const std::vector<AgriFocusOption> all{
      {"We grow crops", "Plantings, harvests and crop stock", "eco", "agribusiness_crops"},
      {"We keep livestock", "Cattle, goats, pigs: herds, health, feed", "pets", "agribusiness_livestock"},
      {"We keep poultry", "Flocks, eggs, feed and mortality", "egg_alt", "agribusiness_poultry"},
      {"We run a dairy", "Milk, dairy herds and animal health", "local_drink", "agribusiness_dairy"},
      {"We farm fish", "Ponds, stocking and fish harvests", "water", "agribusiness_aquaculture"},
      {"We keep bees", "Apiaries, hives and honey", "hive", "agribusiness_beekeeping"},
      {"We grow mushrooms", "Rooms, bags, flushes and losses", "spa", "agribusiness_mushrooms"},
      {"We buy produce from farmers", "Deliveries, grading and farmer payments", "scale", "agribusiness_aggregation"},
      {"We sell seed, fertiliser or feed", "Input profiles and application rates", "grass", "agribusiness_farm_inputs"},
      {"We process produce", "Value addition and packed products", "precision_manufacturing",
       "agribusiness_agro_processing"},
      {"We advise farmers", "Field visits and advisory messages", "campaign", "agribusiness_extension"},
  };
  return all;
}

// A new tick goes to the end and an untick removes the key, so a line ticked again loses its old
// place: crops, fish, crops off, crops on leaves fish, crops.
void AgriFocusPicker::toggle(const std::string& key) {
  setState([&] {
    const auto found = std::find(chosen_.begin(), chosen_.end(), key);
    if (found == chosen_.end()) {
      chosen_.push_back(key);
    } else {
      chosen_.erase(found);
    }
  });
}

async::Task<void> AgriFocusPicker::_save() {
  if (saving_ || chosen_.empty()) co_return;
  // Taken before the first await, because the page may be gone when a write comes back.
  const auto alive = lifetime();
  setState([&] { saving_ = true; });
  auto repository = read(tenantRepositoryProvider);
  state::Container& providers = container();
  // A copy, like the repository and container above: the loop and the invalidation below use
  // locals and touch no member, so they still work after the page has closed.
  const std::vector<std::string> keys = chosen_;
  std::optional<std::string> failure;
  bool stale = false;
  // One after the other, in the order ticked; the first failure stops the rest.
  for (const auto& key : keys) {
    // The try is inside the loop, so writes that went through before a failure stay done. With
    // three keys and the second refused, the first is on and the third is not sent.
    try {
      co_await repository->setBusinessModuleEnabled(key, true);
    } catch (...) {
      failure = agriErrorText(std::current_exception());
      stale = failureLeavesPageStale(std::current_exception());
    }
    if (failure) break;
  }
  // Done, perhaps done or refused as the modules moved on: the modules show what the server holds.
  if (!failure || stale) {
    providers.invalidate(businessModulesProvider);
    providers.invalidate(activeBusinessModulesProvider);
  }
  // The refresh above runs even for a closed page; from here on the view itself is used, so it
  // must still exist.
  if (!alive) co_return;
  if (failure) AppSnackBar::showTinted(context(), "Could not save: " + *failure, kAgriPickerFailure);
  // chosen_ keeps its keys, so after a failure the button sends the whole selection again,
  // including those already switched on.
  setState([&] { saving_ = false; });
}

Node AgriFocusPicker::build(BuildContext& context) {
  const auto& session = watch(authProvider);
  // One of the three permissions is enough; with no signed-in user the result is false. Being
  // watched, the session redraws the page when it changes.
  const bool mayChoose = session.user && session.user->hasAnyPermission({"manage_settings", "change_tenant", "manage_admin"});
  const Color muted = context.theme().colors.onSurfaceVariant;
  Nodes children{
      Text{.text = "What does your business do?", .style = {.size = 24, .weight = 700}},
      Text{.text = mayChoose
                       ? "Tick everything that applies. You will only see what you pick - add more later in Business Modules."
                       : "An administrator needs to choose what this business does before farm records can be kept.",
           .style = {.color = muted}},
      SizedBox{.height = 8},
  };
  for (const auto& option : options()) {
    const bool ticked = std::find(chosen_.begin(), chosen_.end(), option.key) != chosen_.end();
    children.push_back(AgriFocusTile{.option = option,
                                     .ticked = ticked,
                                     .enabled = mayChoose && !saving_,
                                     .onToggle = [this, key = option.key] { toggle(key); }});
  }
  // Without the permission neither button nor spinner is added, and the tiles above are drawn
  // disabled.
  if (mayChoose) {
    children.push_back(SizedBox{.height = 8});
    if (saving_) {
      children.push_back(Box{.key = "agri-focus-saving", .padding = EdgeInsets::all(8),
                             .child = CircularProgress{.size = 20, .strokeWidth = 2}});
    } else {
      children.push_back(Button{.key = "agri-focus-continue",
                                .label = "Continue",
                                .icon = "check",
                                .onPressed = [this] { spawnFor(*this, _save(), "agri focus save"); },
                                .enabled = !chosen_.empty()});
    }
  }
  return Scroll{.padding = EdgeInsets::all(20),
                .child = Align{.alignment = alignment::topCenter,
                               .child = Box{.maxWidth = 720,
                                            .child = Column{.gap = 10,
                                                            .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                            .mainAxisSize = MainAxisSize::min,
                                                            .children = std::move(children)}}}};
}
