/*
 * Connects one refresh command to whatever refreshable pieces are on view. The button and the
 * indicator each wrap themselves in a RefreshTargetView, which finds the controller through the
 * nearest scope and registers with it. refreshVisiblePage() asks the registered targets whether
 * they are visible, narrows them to the primary ones if there are any, starts their actions
 * together and waits for them. The controller holds plain pointers, so a target has to be removed
 * before it goes away.
 */
#include "core/widgets/workspace_refresh.hpp"

#include <algorithm>

#include "async/combinators.hpp"
#include "ui/lists.hpp"
#include "ui/offstage.hpp"
#include "ui/router_view.hpp"

namespace {

struct RefreshTargetProps {
  RefreshAction onRefresh;
  bool primary = false;
  // Called with the target's running flag (the refresh area shows it).
  std::function<ui::Node(bool running)> child;
};

// Registers itself with the controller of the nearest scope while it is in the tree; adds nothing
// visible of its own.
class RefreshTargetView final : public ui::StatefulViewOf<RefreshTargetProps>, public WorkspaceRefreshTarget {
 public:
  ui::Node build(ui::BuildContext& context) override {
    const auto* scope = context.inherit<WorkspaceRefreshScopeValue>();
    std::shared_ptr<WorkspaceRefreshController> controller = scope ? scope->controller : nullptr;
    // Registration happens in build because the scope above can change. The old controller is left
    // before the new one is joined, so the target is never listed with both, and an unchanged
    // controller costs nothing.
    if (controller != controller_) {
      if (controller_) controller_->remove(this);
      controller_ = std::move(controller);
      if (controller_) controller_->add(this);
    }
    const auto* route = context.find<ui::RoutePageInfo>();
    // Page and ticker mode are copied into members because isRefreshVisible() is called from
    // outside a build and reads them there.
    route_ = route ? std::optional<ui::RoutePageInfo>(*route) : std::nullopt;
    tickerMode_ = ui::tickerModeOf(context);
    // The count allows for overlapping runs: with two in progress, the first to finish brings it
    // to 1 and the target still shows as running.
    return props().child(running_ > 0);
  }

  bool isRefreshVisible() const override {
    if (!mounted() || !props().onRefresh) return false;
    if (route_ && route_->router && !route_->isCurrent()) return false;
    if (tickerMode_ && !*tickerMode_) return false;
    return !ui::hiddenByOffstage(context().element());
  }
  bool isPrimaryTarget() const override { return props().primary; }

  RefreshAction refreshAction() const override {
    // The running flag is kept through a weak handle: the target may leave the tree while its action runs.
    std::weak_ptr<RefreshTargetView*> self = self_;
    RefreshAction action = props().onRefresh;
    // This coroutine reads self and action from the lambda object, not from its own frame. Whoever
    // calls the returned function must therefore keep it alive until the task has finished.
    return [self, action]() -> async::Task<void> {
      auto mark = [&](int delta) {
        if (auto alive = self.lock()) {
          RefreshTargetView* view = *alive;
          view->setState([&] { view->running_ += delta; });
        }
      };
      mark(+1);
      try {
        co_await action();
      } catch (...) {
        // The count has to go down on failure too, or the target would show as running for good.
        // The exception is then passed on to whoever awaits the task.
        mark(-1);
        throw;
      }
      mark(-1);
    };
  }

 protected:
  void dispose() override {
    if (controller_) controller_->remove(this);
    controller_.reset();
    // Dropping the only strong reference makes the weak handles of actions still running come up
    // empty, so their last mark() does nothing instead of calling a view that is gone.
    self_.reset();
  }

 private:
  std::shared_ptr<WorkspaceRefreshController> controller_;
  std::optional<ui::RoutePageInfo> route_;
  std::optional<bool> tickerMode_;  // none without a ticker mode above
  std::shared_ptr<RefreshTargetView*> self_ = std::make_shared<RefreshTargetView*>(this);
  int running_ = 0;
};

// A coroutine of its own, so that the action it runs lives in its frame, whatever becomes of the node.
async::Task<void> runAction(RefreshAction action) {
  if (action) co_await action();
}

}  // namespace

void WorkspaceRefreshController::add(WorkspaceRefreshTarget* target) {
  // A repeated add changes nothing, so a target cannot have its action run twice in one refresh.
  if (!contains(target)) targets_.push_back(target);
}

void WorkspaceRefreshController::remove(WorkspaceRefreshTarget* target) { std::erase(targets_, target); }

bool WorkspaceRefreshController::contains(const WorkspaceRefreshTarget* target) const {
  return std::find(targets_.begin(), targets_.end(), target) != targets_.end();
}

async::Task<void> WorkspaceRefreshController::refreshVisiblePage() {
  std::vector<WorkspaceRefreshTarget*> visible;
  for (WorkspaceRefreshTarget* target : targets_) {
    if (target->isRefreshVisible()) visible.push_back(target);
  }
  // Primary targets displace the others. On a page with a visible refresh button and a visible
  // indicator, only the button's action runs; without the button, the indicator's does.
  const bool anyPrimary = std::any_of(visible.begin(), visible.end(), [](auto* t) { return t->isPrimaryTarget(); });
  // The actions are collected before any of them starts, since a started action may change the
  // tree and the target list. The vector also stays in this coroutine's frame until the wait below
  // ends, which keeps the lambdas alive that the tasks read from.
  std::vector<RefreshAction> actions;
  for (WorkspaceRefreshTarget* target : visible) {
    if (!anyPrimary || target->isPrimaryTarget()) actions.push_back(target->refreshAction());
  }
  // Started one after another without waiting; each runs on while the others start.
  std::vector<async::Task<void>> running;
  running.reserve(actions.size());
  for (const RefreshAction& action : actions) {
    try {
      running.push_back(action());
    } catch (...) {
      // An action that throws before giving back a task is turned into a task that fails, so the
      // remaining actions still start. The exception goes in as an argument because parameters are
      // copied into the coroutine's frame, while this temporary lambda is gone at once. The
      // co_return is what makes it a coroutine.
      running.push_back([](std::exception_ptr failure) -> async::Task<void> {
        std::rethrow_exception(failure);
        co_return;
      }(std::current_exception()));
    }
  }
  co_await async::whenAll(std::move(running));
}

ui::Node WorkspaceRefreshScope::build(ui::BuildContext&) const {
  return ui::Inherited<WorkspaceRefreshScopeValue>{.value = {controller}, .child = child};
}

ui::Node WorkspaceRefreshButton::build(ui::BuildContext& context) const {
  const ui::Theme& theme = context.theme();
  RefreshAction action = onPressed;
  ui::IconButton button{.icon = icon, .enabled = static_cast<bool>(action), .tooltip = tooltip};
  if (action) {
    button.onPressed = [action] {
      auto running = action();  // runs on by itself; a failure is the page's to report
      (void)running;
    };
  }
  switch (variant) {
    case RefreshButtonVariant::plain:
      break;
    case RefreshButtonVariant::tonal:
      button.background = theme.colors.secondaryContainer;
      button.color = theme.colors.onSecondaryContainer;
      break;
    case RefreshButtonVariant::outlined: {
      // The style is read for the outlined variant only, and each part left out falls back on the
      // theme or the button's own default.
      const RefreshButtonStyle look = style.value_or(RefreshButtonStyle{});
      button.outline = {look.borderColor.value_or(theme.colors.outline), 1};
      if (look.background) button.background = look.background;
      if (look.foreground) button.color = look.foreground;
      break;
    }
  }
  ui::Node node = button;
  if (variant == RefreshButtonVariant::plain && padding) node = ui::Box{.padding = *padding, .child = node};
  // The button registers even without an action, but then counts as not visible, so it does not
  // displace other targets. Its look ignores the running flag.
  return ui::view<RefreshTargetView>(
      {.onRefresh = action, .primary = true, .child = [node](bool) { return node; }}, key);
}

ui::Node WorkspaceRefreshIndicator::build(ui::BuildContext& context) const {
  const ui::Color barColor = color.value_or(context.theme().colors.primary);
  // Pulling runs the action directly, not through refreshAction(), so it leaves the running count
  // alone and the bar below stays hidden. That bar's strip keeps its height of 2.5 when idle, so
  // the content does not jump.
  ui::Node content = ui::RefreshArea{.onRefresh = [action = onRefresh] { return runAction(action); }, .child = child};
  return ui::view<RefreshTargetView>(
      {.onRefresh = onRefresh,
       .primary = false,
       .child = [content, barColor](bool running) -> ui::Node {
         // The shell's refresh of this area shows as a thin bar along its top.
         return ui::Column{.children = {
                               ui::SizedBox{.height = 2.5,
                                            .child = running ? ui::Node(ui::LinearProgress{.height = 2.5, .color = barColor})
                                                             : ui::Node(ui::SizedBox{})},
                               ui::Expanded{.child = content},
                           }};
       }},
      key);
}
