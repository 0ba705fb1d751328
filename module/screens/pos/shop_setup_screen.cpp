/*
 * Shows the set-up checklist from shopSetupProgressProvider and sends the user's choices about it
 * to the repository. No step is marked locally: act and go invalidate the provider, and the newly
 * read progress redraws the header and tiles. The screen itself keeps just which step is open, in
 * `openedStep_`, and whether an action is running, in `busy_`. Step texts, icons and routes come
 * from shopSetupStepInfo, and steps it doesn't know are left out of the list.
 */
#include "screens/pos/shop_setup_screen.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/failure_text.hpp"
#include "providers/shop_setup_providers.hpp"
#include "screens/pos/shop_setup_steps.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {

using tones::kGreen;
using tones::kDeepBlue;
using tones::kGrey;
using tones::kWhite;

// This registration brings its own builder because the screen takes props: the request's "welcome"
// flag has to be turned into ShopSetupScreenProps.
const ScreenRegistration<ShopSetupScreen> kShopSetupScreen{
    ScreenModule::documents,
    [](const ScreenRequest& r) { return ui::view<ShopSetupScreen>(ShopSetupScreenProps{.welcome = r.flag("welcome")}); }};

// The key of the first shown step that is neither done nor skipped.
std::optional<std::string> nextOpenStep(const ShopSetupProgress& progress) {
  for (const auto& step : progress.steps) {
    // Steps without an entry in shopSetupStepInfo are passed over, since they get no tile that
    // could be marked as next.
    if (shopSetupStepInfo(step.key) != nullptr && !step.settled()) return step.key;
  }
  return std::nullopt;
}

}  // namespace

// Sends one action, for a step or for the whole checklist, and returns whether it went through. A
// failure is shown here and returned as false, not thrown, so callers need no handling of their
// own. The strings are taken by value because the coroutine outlives the lambdas that start it.
async::Task<bool> ShopSetupScreen::act(std::string action, std::optional<std::string> step) {
  const auto alive = lifetime();
  // While this is set, the skip, put-back and finish-later buttons are disabled, so a second
  // action can't be started from them before the first has ended.
  setState([&] { busy_ = true; });
  bool ok = true;
  std::string failure;
  try {
    auto repository = read(shopSetupRepositoryProvider);
    co_await repository->act(action, step);
    // The action did go through, so the result is true even though the screen has closed; the
    // lines below would touch its state.
    if (!alive.alive()) co_return true;
    invalidate(shopSetupProgressProvider);
    // Forgetting the chosen step lets build open the next unsettled one again. After skipping the
    // first of three open steps, the fresh progress opens the second.
    if (action == "skip") openedStep_.reset();
  } catch (const std::exception& error) {
    ok = false;
    failure = failureText(error, FailedWork::write);
  }
  // Reached after a failure too, where the check inside the try block was never run.
  if (!alive.alive()) co_return ok;
  if (!ok) AppSnackBar::showError(context(), withoutExceptionPrefix(failure));
  setState([&] { busy_ = false; });
  co_return ok;
}

// Opens a step's page and reads the checklist again once the push completes, since the step may
// have been settled there. Without a router around the screen nothing happens.
async::Task<void> ShopSetupScreen::go(std::string route) {
  const auto alive = lifetime();
  auto* page = context().find<ui::RoutePageInfo>();
  if (page == nullptr || page->router == nullptr) co_return;
  co_await page->router->push(route);
  if (alive.alive()) invalidate(shopSetupProgressProvider);
}

void ShopSetupScreen::finishLater() {
  // The dashboard follows whether or not the dismissal went through.
  ui::spawnFor(*this, act("dismiss"), [this](bool) {
    if (auto* page = context().find<ui::RoutePageInfo>(); page && page->router) page->router->go("/pos/dashboard");
  });
}

ui::Node ShopSetupScreen::header(ui::BuildContext& context, const ShopSetupProgress& progress) {
  using namespace ui;
  const KitTones tones = kitTones(context.theme());
  const int settled = progress.settled();
  // A finished set-up takes precedence over the welcome text, so returning through a welcome link
  // doesn't greet a shop that is already complete.
  const std::string title = progress.finished ? "Your shop is set up"
                            : props().welcome ? "Welcome! Let us get your shop ready to sell"
                                              : "Get your shop ready to sell";
  const std::string intro =
      progress.finished ? "Everything is in place. Steps you skipped are still here whenever you want them."
                        : "A few short steps. Do them in any order, skip what you do not need, and come back any time.";
  std::string line = fmt::format("{} of {} done", progress.done, progress.total);
  // Settled covers done and skipped steps, so the difference is the number skipped: 3 done and 5
  // settled of 8 reads "3 of 8 done · 2 skipped". With none skipped the second part is left out.
  if (progress.done < settled) line += fmt::format(" · {} skipped", settled - progress.done);
  Nodes status{Expanded{.child = Text{.key = "setup-progress-line", .text = line, .style = {.color = tones.muted}}}};
  if (progress.readyToSell) {
    status.push_back(Box{.key = "setup-ready", .padding = EdgeInsets::symmetric(10, 4), .color = kGreen.withOpacity(0.14),
                         .radius = BorderRadius::all(999),
                         .child = Text{.text = "Ready to sell", .style = {.size = 12, .weight = 700, .color = kGreen}}});
  }
  // The bar counts skipped steps as progress: 5 settled of 8 gives 0.625, although the line says 3
  // done. A total of 0 gives an empty bar instead of a division by zero.
  const double fraction = progress.total > 0 ? std::clamp(double(settled) / double(progress.total), 0.0, 1.0) : 0.0;
  return TavrinSectionCard{
      .key = "setup-header",
      .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = {Text{.key = "setup-title", .text = title, .style = {.size = 20, .weight = 800}},
                                   Text{.text = intro, .style = {.color = tones.muted}},
                                   LinearProgress{.value = fraction},
                                   Row{.gap = 8, .children = std::move(status)}}}};
}

// Builds the page around the provider's three states: checklist, error with a retry, or a spinner.
// The page header and pull-to-refresh lie outside them and work in each state.
ui::Node ShopSetupScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const auto& progress = watch(shopSetupProgressProvider);
  Node body = progress.when(
      [&](const ShopSetupProgress& value) -> Node {
        const auto next = nextOpenStep(value);
        // Three cases meet here. With nothing chosen the next unsettled step is open; a chosen key
        // opens that step; an empty string, left by closing a card, matches no step, so all cards
        // stay closed instead of falling back to the next one.
        const std::optional<std::string> opened = openedStep_ ? openedStep_ : next;
        std::vector<const ShopSetupStep*> shown;
        for (const auto& step : value.steps) {
          // Tiles are numbered after this filter, so an unknown step leaves no gap: if the second
          // of three is unknown, the third is shown as 2. tile also relies on it, as it
          // dereferences the step's info without a check. The pointers refer into the provider's
          // value and are used only during this build.
          if (shopSetupStepInfo(step.key) != nullptr) shown.push_back(&step);
        }
        Nodes children{header(context, value)};
        Nodes tiles;
        for (std::size_t i = 0; i < shown.size(); ++i) {
          const ShopSetupStep& step = *shown[i];
          // `next` is empty when each shown step is settled, and the comparison is then false for
          // every tile.
          tiles.push_back(tile(context, step, int(i) + 1, next == step.key, opened && *opened == step.key,
                               i + 1 == shown.size()));
        }
        children.push_back(Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                  .children = std::move(tiles)});
        if (value.finished) {
          children.push_back(Button{.key = "setup-go-till", .label = "Go to the till", .icon = "point_of_sale",
                                    .onPressed = [this] { ui::spawnFor(*this, go("/pos/terminal"), "open the till"); }});
        } else {
          children.push_back(Text{.key = "setup-hint",
                                  .text = "You can leave at any time - this guide stays in Point of Sale > Shop setup, and "
                                          "ticks steps off as you complete them anywhere in the app.",
                                  .style = {.color = kitTones(context.theme()).muted}});
        }
        // Offered only while a dismissal would change something: neither on a finished checklist
        // nor on one already dismissed.
        if (!value.finished && !value.dismissed) {
          children.push_back(Align{.alignment = alignment::centerLeft,
                                   .child = Button{.key = "setup-later", .label = "I'll finish later",
                                                   .variant = ButtonVariant::text,
                                                   .onPressed = [this] { finishLater(); }, .enabled = !busy_}});
        }
        return Center{.child = Box{
                          .maxWidth = 760,
                          .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                          .mainAxisSize = MainAxisSize::min, .children = std::move(children)}}};
      },
      [&](std::exception_ptr, const std::string& message) -> Node {
        return Center{.child = Column{
                          .gap = 12,
                          .crossAxisAlignment = CrossAxisAlignment::center,
                          .mainAxisSize = MainAxisSize::min,
                          .children = {Text{.key = "setup-failure", .text = withoutExceptionPrefix(message)},
                                       Button{.key = "setup-retry", .label = "Try again", .icon = "refresh",
                                              .onPressed = [this] { invalidate(shopSetupProgressProvider); }}}}};
      },
      []() -> Node { return SizedBox{.height = 240, .child = Center{.child = CircularProgress{}}}; });
  return TavrinPageScaffold{
      .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = {TavrinPageHeader{.icon = "storefront", .title = "Set up your shop",
                                                    .actions = {PageActionButton{
                                                        .key = "setup-refresh", .icon = "refresh", .label = "Refresh",
                                                        .onPressed = [this] { invalidate(shopSetupProgressProvider); }}}},
                                   std::move(body)}},
      .onRefresh = [this]() -> async::Task<void> {
        invalidate(shopSetupProgressProvider);
        // With no co_await in the lambda, this is what makes it a coroutine. It completes at once,
        // without waiting for the new progress, which arrives through the watched provider.
        co_return;
      }};
}

// Draws one step: a marker at the left, a card that unfolds when `opened`, and the line leading to
// the next marker. It expects a step known to shopSetupStepInfo; build passes no others.
ui::Node ShopSetupScreen::tile(ui::BuildContext& context, const ShopSetupStep& step, int number, bool next, bool opened,
                               bool last) {
  using namespace ui;
  const KitTones tones = kitTones(context.theme());
  const ShopSetupStepInfo& info = *shopSetupStepInfo(step.key);
  // Done wins over next. A skipped step that isn't done is always grey, because nextOpenStep never
  // picks a settled one.
  const Color statusColour = step.done ? kGreen : next ? kDeepBlue : kGrey;
  // The handlers below capture this copy, since `step` refers to the provider's value, which can
  // be replaced before a button is pressed.
  const std::string key = step.key;

  Node marker;
  // The order decides when several states apply: a step both done and skipped gets the check mark.
  // Only an unsettled step shows its number, filled in blue when it is next and outlined in grey
  // otherwise.
  if (step.done) {
    marker = Box{.width = 30, .height = 30, .color = kGreen, .circle = true,
                 .child = Center{.child = Icon{.name = "check", .size = 18, .color = kWhite}}};
  } else if (step.skipped) {
    marker = Box{.width = 30, .height = 30, .border = {.color = kGrey, .width = 2}, .circle = true,
                 .child = Center{.child = Icon{.name = "redo", .size = 16, .color = kGrey}}};
  } else if (next) {
    marker = Box{.width = 30, .height = 30, .color = kDeepBlue, .circle = true,
                 .child = Center{.child = Text{.text = std::to_string(number), .style = {.weight = 700, .color = kWhite}}}};
  } else {
    marker = Box{.width = 30, .height = 30, .border = {.color = kGrey, .width = 2}, .circle = true,
                 .child = Center{.child = Text{.text = std::to_string(number), .style = {.weight = 700, .color = kGrey}}}};
  }
  Nodes card{Tappable{
      .key = Key("setup-step-" + key),
      .onTap = [this, key, opened] { setState([&] { openedStep_ = opened ? std::string() : key; }); },
      .label = info.title,
      .child = Row{.gap = 12,
                   .children = {Icon{.name = info.icon, .color = statusColour},
                                Expanded{.child = Column{
                                             .gap = 2, .mainAxisSize = MainAxisSize::min,
                                             .children = {Text{.text = info.title, .style = {.weight = 700}},
                                                          Text{.key = Key("setup-status-" + key),
                                                               .text = shopSetupStatusText(step, next),
                                                               .style = {.size = 12, .weight = 600, .color = statusColour}}}}},
                                Icon{.name = opened ? "expand_less" : "expand_more", .color = tones.muted}}}}};
  if (opened) {
    card.push_back(Text{.text = info.description, .style = {.color = tones.muted}});
    Nodes buttons;
    for (std::size_t i = 0; i < info.actions.size(); ++i) {
      const auto& action = info.actions[i];
      const std::string route = action.route;
      auto onPressed = [this, route] { ui::spawnFor(*this, go(route), "set-up step"); };
      // The first action is the main one: it alone has a widget key, and on a done step its label
      // gets "Review: " in front, since the work is behind the user. Further actions are outlined
      // and keep their label.
      if (i == 0) {
        buttons.push_back(Button{.key = Key("setup-action-" + key), .label = step.done ? "Review: " + action.label : action.label,
                                 .icon = action.icon, .onPressed = onPressed});
      } else {
        buttons.push_back(Button{.label = action.label, .icon = action.icon, .variant = ButtonVariant::outlined,
                                 .onPressed = onPressed});
      }
    }
    // An unsettled step can be skipped and a skipped one put back. A step that is done and not
    // skipped gets neither button, only its actions.
    if (!step.done && !step.skipped) {
      buttons.push_back(Button{.key = Key("setup-skip-" + key), .label = "Skip for now", .variant = ButtonVariant::text,
                               .onPressed = [this, key] { ui::spawnFor(*this, act("skip", key)); }, .enabled = !busy_});
    } else if (step.skipped) {
      buttons.push_back(Button{.key = Key("setup-unskip-" + key), .label = "Put back on the list",
                               .variant = ButtonVariant::text,
                               .onPressed = [this, key] { ui::spawnFor(*this, act("undo_skip", key)); }, .enabled = !busy_});
    }
    card.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(buttons)});
  }
  Nodes parts{Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                  .children = {Box{.padding = EdgeInsets::only(0, 10, 0, 0), .child = marker},
                               Expanded{.child = Box{.padding = EdgeInsets::all(14), .color = tones.surface,
                                                     .border = {.color = opened ? kDeepBlue : tones.border,
                                                                .width = opened ? 2.0 : 1.0},
                                                     .radius = BorderRadius::all(12),
                                                     .shadows = opened ? tavrinShadow(tones.dark) : std::vector<Shadow>{},
                                                     .child = Column{.gap = 10,
                                                                     .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                     .mainAxisSize = MainAxisSize::min,
                                                                     .children = std::move(card)}}}}}};
  // The box is 30 wide like the markers, which centres the 2 wide line under them. The last tile
  // has no marker below it and so no line.
  if (!last) {
    // The line to the next step, green after a done one.
    parts.push_back(Row{.children = {SizedBox{.width = 30, .child = Center{.child = Box{
                                                  .width = 2, .height = 14, .color = step.done ? kGreen : tones.border}}}}});
  }
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(parts)};
}
