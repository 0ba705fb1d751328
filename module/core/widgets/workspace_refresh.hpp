#pragma once
// Refreshing what is on screen. Pages build their refresh button or refresh area from
// `WorkspaceRefreshButton` and `WorkspaceRefreshIndicator`; each registers itself with the
// `WorkspaceRefreshController` of the enclosing `WorkspaceRefreshScope`, so the workspace's business
// refresh can refresh the visible page without knowing how. Outside a scope they work as a plain button
// and a plain refresh area.
//
//   PageScaffold{.actions = {WorkspaceRefreshButton{.icon = "refresh", .tooltip = "Refresh",
//                                                   .onPressed = [this] { return reload(); }}}, ...}

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "async/task.hpp"
#include "state/container.hpp"
#include "ui/ui.hpp"

// Waits for the next value of `provider`, once the caller has marked what it reloads; a failure is left for
// the page to show. `provider` is taken by value: a family's member (`payRunDetailProvider(id)`) is a
// temporary.
template <typename P>
async::Task<void> nextValueOf(state::Container& container, P provider) {
  auto next = container.read(provider.future());
  try {
    co_await std::move(next);
  } catch (const std::exception&) {
    // Shown by the page.
  }
}

// What refreshing does: an action that may or may not have to be waited for.
class RefreshAction {
 public:
  RefreshAction() = default;
  RefreshAction(std::nullptr_t) {}
  template <typename F>
    requires(std::invocable<F&> && !std::same_as<std::decay_t<F>, RefreshAction> &&
             !std::same_as<std::decay_t<F>, std::nullptr_t>)
  RefreshAction(F f) {
    if constexpr (std::same_as<std::invoke_result_t<F&>, async::Task<void>>) {
      run_ = std::make_shared<const Body>(std::move(f));
    } else {
      run_ = std::make_shared<const Body>([f = std::move(f)]() mutable -> async::Task<void> {
        f();
        co_return;
      });
    }
  }

  explicit operator bool() const { return static_cast<bool>(run_); }
  // The action stays alive until its run has finished, even when every copy of it is dropped.
  async::Task<void> operator()() const { return invoke(run_); }

 private:
  using Body = std::function<async::Task<void>()>;
  static async::Task<void> invoke(std::shared_ptr<const Body> body) { co_await (*body)(); }
  std::shared_ptr<const Body> run_;
};

class WorkspaceRefreshTarget {
 public:
  virtual ~WorkspaceRefreshTarget() = default;
  // Mounted, with an action, and on the current page.
  virtual bool isRefreshVisible() const = 0;
  virtual bool isPrimaryTarget() const = 0;
  virtual RefreshAction refreshAction() const = 0;
};

// The refresh targets under one workspace shell, in the order they registered.
class WorkspaceRefreshController {
 public:
  void add(WorkspaceRefreshTarget* target);
  void remove(WorkspaceRefreshTarget* target);
  bool contains(const WorkspaceRefreshTarget* target) const;

  // Runs the visible targets' actions together (only the refresh buttons when the page has any) and
  // completes when all have finished; fails with the first failure after all have finished.
  async::Task<void> refreshVisiblePage();

 private:
  std::vector<WorkspaceRefreshTarget*> targets_;
};

// What the scope hands down; dependents hear of it only when the controller is another one.
struct WorkspaceRefreshScopeValue {
  std::shared_ptr<WorkspaceRefreshController> controller;
  bool operator==(const WorkspaceRefreshScopeValue&) const = default;
};

struct WorkspaceRefreshScope {
  ui::Key key = {};
  std::shared_ptr<WorkspaceRefreshController> controller = {};
  ui::Node child = {};
  ui::Node build(ui::BuildContext& context) const;
};

enum class RefreshButtonVariant { plain, tonal, outlined };

// The look of the outlined variant.
struct RefreshButtonStyle {
  std::optional<ui::Color> foreground = {};
  std::optional<ui::Color> background = {};
  std::optional<ui::Color> borderColor = {};
  bool operator==(const RefreshButtonStyle&) const = default;
};

// An icon button that is also a refresh target: pressing it runs `onPressed`, and so does the shell's
// refresh while the button is visible. Without an action it is disabled and skipped.
struct WorkspaceRefreshButton {
  ui::Key key = {};
  std::string icon = "refresh";
  std::string tooltip = {};
  RefreshAction onPressed = {};
  std::optional<ui::EdgeInsets> padding = {};  // plain variant
  std::optional<RefreshButtonStyle> style = {};  // outlined variant
  RefreshButtonVariant variant = RefreshButtonVariant::plain;
  ui::Node build(ui::BuildContext& context) const;
};

// A pull-to-refresh area around a scrolling child; the shell runs its action too when the page has no
// refresh button, and a thin bar runs along its top while that refresh runs.
struct WorkspaceRefreshIndicator {
  ui::Key key = {};
  RefreshAction onRefresh = {};
  std::optional<ui::Color> color = {};
  ui::Node child = {};
  ui::Node build(ui::BuildContext& context) const;
};
