/*
 * Joins two flows in one view: location changes of the attached router fill the history, and back
 * requests consult it. A request goes from the engine's back action to the router's dispatcher,
 * then to the child dispatcher made in attach, and ends in onBack. What attach takes from a
 * router, detach gives back, both when the router changes and on disposal.
 */
#include "app/navigation/browser_back_button.hpp"

#include "core/widgets/dismiss_on_back.hpp"
#include "ui/engine.hpp"
#include "ui/overlay.hpp"

void BrowserBackButton::initState() {
  if (props().router) attach(*props().router);
  // The mouse's back button and Alt+Left reach the router's back dispatcher, and through it onBack.
  context().engine().setBackAction([this] {
    if (attached_) async::spawn(attached_->backDispatcher().dispatch(), "back request");
  });
}

void BrowserBackButton::didUpdateProps(const BrowserBackButtonProps& old) {
  if (old.router == props().router) return;
  detach();
  history_.clear();
  if (props().router) attach(*props().router);
}

void BrowserBackButton::dispose() {
  detach();
  context().engine().setBackAction({});
}

void BrowserBackButton::attach(ui::AppRouter& router) {
  attached_ = &router;
  listening_ = router.changes().addListener([this] { onLocationChanged(); });
  parent_ = router.backDispatcherPointer();
  dispatcher_ = router.backDispatcher().createChild();
  callback_ = dispatcher_->addCallback([this] { return onBack(); });
  // Asked before any other handler of the router, once this frame's views have registered theirs.
  afterFrame([this, dispatcher = dispatcher_] {
    // A detach or a new attach may come before the frame ends; the old dispatcher then no longer
    // matches and claims nothing.
    if (dispatcher_ == dispatcher) dispatcher->takePriority();
  });
  onLocationChanged();
}

void BrowserBackButton::detach() {
  listening_.cancel();
  if (dispatcher_) {
    dispatcher_->removeCallback(callback_);
    if (auto parent = parent_.lock()) parent->forget(dispatcher_);
  }
  dispatcher_.reset();
  attached_ = nullptr;
}

void BrowserBackButton::onLocationChanged() {
  if (!attached_ || attached_->location().empty()) return;
  history_.visit(VisitedPage{attached_->location(), attached_->extra()});
}

async::Task<bool> BrowserBackButton::onBack() {
  ui::AppRouter* router = attached_;
  if (!router) co_return true;
  const bool popupOpen = router->topPopup().has_value();
  if (!popupOpen && DismissOnBack::handleBack()) co_return true;
  const auto alive = lifetime();
  if (co_await router->popRoute()) co_return true;
  // The view may be gone after the wait, so its lifetime is tested before the member attached_ is
  // read.
  if (!alive || attached_ != router) co_return true;

  const auto& entries = history_.entries();
  if (entries.size() >= 2) {
    // A copy, because going there can run visit, which changes the vector: with /a and /b
    // recorded, returning to /a removes /b.
    const VisitedPage previous = entries[entries.size() - 2];
    router->go(previous.location, previous.extra);
    co_return true;
  }
  const std::string home = props().homeRoute ? props().homeRoute() : std::string();
  if (const VisitedPage* current = history_.current()) {
    const std::string path = current->path();
    if (!path.starts_with("/auth/") && path != home && !home.empty()) {
      router->go(home);
      co_return true;
    }
  }
  promptExit();
  co_return true;
}

void BrowserBackButton::promptExit() {
  // Without a way to exit there is nothing to ask for a second press of.
  if (!props().exitApplication) return;
  const async::TimePoint now = async::Loop::current().now();
  // A second press after 1.9 seconds exits; one after exactly 2 seconds counts as a first press
  // again.
  if (lastBackPress_ && now - *lastBackPress_ < exitWindow) {
    if (props().exitApplication) props().exitApplication();
    return;
  }
  lastBackPress_ = now;
  ui::hideSnackBar(context());
  ui::showSnackBar(context(), ui::SnackBar{.message = "Press back again to exit", .duration = exitWindow});
}
