#include "screens/pos/shop_setup_screen.hpp"

#include <fmt/format.h>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "providers/shop_setup_providers.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {

struct StepText {
  const char* key;
  const char* title;
  const char* icon;
  const char* what;  // the things counted, after the count
};

constexpr StepText kSteps[] = {
    {"business", "Business details", "storefront", ""},
    {"taxes", "Taxes", "percent", "tax rates"},
    {"payments", "Payment methods", "payments", "payment methods"},
    {"warehouse", "Where stock is kept", "warehouse", "stores"},
    {"categories", "Categories", "category", "categories"},
    {"products", "Products", "inventory_2", "products"},
    {"stock", "Opening stock", "inventory", "products in stock"},
    {"register", "A till", "point_of_sale", "registers"},
    {"staff", "Cashiers", "groups", "team members"},
    {"first_sale", "First sale", "shopping_cart", "sales"},
};

const StepText* stepText(const std::string& key) {
  for (const auto& text : kSteps) {
    if (key == text.key) return &text;
  }
  return nullptr;
}

const ScreenRegistration<ShopSetupScreen> kShopSetupScreen{
    ScreenModule::documents, "ShopSetupScreen",
    [](const ScreenRequest& r) { return ui::view<ShopSetupScreen>(ShopSetupScreenProps{.welcome = r.flag("welcome")}); }};

}  // namespace

async::Task<bool> ShopSetupScreen::act(std::string action, std::optional<std::string> step) {
  const auto alive = lifetime();
  setState([&] { busy_ = true; });
  bool ok = true;
  std::string failure;
  try {
    auto repository = read(shopSetupRepositoryProvider);
    co_await repository->act(action, step);
    if (!alive.alive()) co_return true;
    invalidate(shopSetupProgressProvider);
    if (action == "skip") openedStep_.reset();
  } catch (const std::exception& error) {
    ok = false;
    failure = error.what();
  }
  if (!alive.alive()) co_return ok;
  if (!ok) AppSnackBar::showError(context(), withoutExceptionPrefix(failure));
  setState([&] { busy_ = false; });
  co_return ok;
}

void ShopSetupScreen::dismiss() {
  ui::spawnFor(*this, act("dismiss"), [this](bool done) {
    if (!done) return;
    if (auto* page = context().find<ui::RoutePageInfo>(); page && page->router) page->router->go("/pos/dashboard");
  });
}

ui::Node ShopSetupScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const auto& progress = watch(shopSetupProgressProvider);
  return progress.when(
      [&](const ShopSetupProgress& value) -> Node {
        std::optional<std::string> opened = openedStep_;
        if (!opened) {
          for (const auto& step : value.steps) {
            if (isKnownShopSetupStep(step.key) && !step.settled()) {
              opened = step.key;
              break;
            }
          }
        }
        Nodes tiles;
        for (const auto& step : value.steps) {
          if (isKnownShopSetupStep(step.key)) tiles.push_back(tile(context, step, opened == step.key));
        }
        const std::string subtitle =
            value.readyToSell ? fmt::format("{} of {} done. You are ready to sell.", value.done, value.total)
                              : fmt::format("{} of {} done", value.done, value.total);
        Nodes children{TavrinPageHeader{
            .icon = "storefront",
            .title = "Set up your shop",
            .subtitle = subtitle,
            .actions = {PageActionButton{.icon = "visibility_off",
                                         .label = "Hide this guide",
                                         .onPressed = busy_ ? std::function<void()>{} : [this] { dismiss(); }}}}};
        if (props().welcome) {
          children.push_back(TavrinSectionCard{
              .child = Text{.text = "Your shop is ready. These steps get it selling; each one ticks itself off "
                                    "as soon as its details exist."}});
        }
        children.push_back(Column{.gap = 8, .children = std::move(tiles)});
        return TavrinPageScaffold{.child = Column{.gap = 16, .children = std::move(children)},
                                  .onRefresh = [this] { invalidate(shopSetupProgressProvider); }};
      },
      [&](std::exception_ptr, const std::string& message) -> Node {
        return Center{.child = Column{
                          .gap = 12,
                          .crossAxisAlignment = CrossAxisAlignment::center,
                          .mainAxisSize = MainAxisSize::min,
                          .children = {Text{.text = withoutExceptionPrefix(message)},
                                       Button{.label = "Retry", .icon = "refresh",
                                              .onPressed = [this] { invalidate(shopSetupProgressProvider); }}}}};
      },
      []() -> Node { return Center{.child = CircularProgress{}}; });
}

ui::Node ShopSetupScreen::tile(ui::BuildContext& context, const ShopSetupStep& step, bool opened) {
  using namespace ui;
  const Theme& theme = context.theme();
  const StepText* text = stepText(step.key);
  const std::string status = step.done ? "Done" : step.skipped ? "Skipped" : step.optional ? "Optional" : "To do";
  std::string title = text->title;
  if (*text->what != '\0') title += fmt::format(" ({} {})", step.count, text->what);
  const std::string key = step.key;
  Nodes actions;
  if (step.skipped) {
    actions.push_back(Button{.label = "Undo skip", .icon = "undo", .variant = ButtonVariant::text,
                             .onPressed = busy_ ? std::function<void()>{} : [this, key] { ui::spawnFor(*this, act("undo_skip", key)); }});
  } else if (!step.done) {
    actions.push_back(Button{.label = "Skip", .icon = "skip_next", .variant = ButtonVariant::text,
                             .onPressed = busy_ ? std::function<void()>{} : [this, key] { ui::spawnFor(*this, act("skip", key)); }});
  }
  Nodes body{GestureDetector{
      .onTap = [this, key] { setState([&] { openedStep_ = key; }); },
      .child = Row{.gap = 12,
                   .children = {Icon{.name = step.done ? "check_circle" : text->icon,
                                     .color = step.done ? theme.colors.primary : theme.colors.onSurfaceVariant},
                                Expanded{.child = Text{.text = title, .style = {.weight = 600}}},
                                Text{.text = status, .style = {.color = theme.colors.onSurfaceVariant}}}}}};
  if (opened && !actions.empty()) body.push_back(Row{.gap = 8, .children = std::move(actions)});
  return TavrinSectionCard{.key = Key("setup-step-" + key), .child = Column{.gap = 8, .children = std::move(body)}};
}
