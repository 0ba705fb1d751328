/*
 * Keeps one shared list of open overlays and hands a back action to the last entry that is
 * eligible. Starting, a change of the open flag and a change of page all go through sync(), which
 * moves an open widget to the end of the list. handleBack() then walks the list from that end.
 */
#include "core/widgets/dismiss_on_back.hpp"

#include <algorithm>
#include <vector>

namespace {

// The open overlays, the most recently synchronised last. UI thread only.
std::vector<DismissOnBack*>& openOverlays() {
  static std::vector<DismissOnBack*> open;
  return open;
}

}  // namespace

bool DismissOnBack::handleBack() {
  auto& open = openOverlays();
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    DismissOnBack* entry = *it;
    if (entry->page_ && !entry->page_->isCurrent()) continue;  // covered, or its page has left
    // The callback is copied and the loop left straight after it, because a dismissal may change
    // the list and invalidate the iterator. Without a callback the back action still counts as
    // handled.
    if (auto dismiss = entry->props().onDismiss) dismiss();
    return true;
  }
  return false;
}

ui::Node DismissOnBack::build(ui::BuildContext& context) {
  context.inherit<ui::RoutePageInfo>();  // a move to another page calls didChangeDependencies
  return props().child;
}

void DismissOnBack::initState() {
  recordPage();
  sync();
}

void DismissOnBack::didUpdateProps(const DismissOnBackProps& old) {
  if (old.open != props().open) sync();
}

void DismissOnBack::didChangeDependencies() {
  recordPage();
  sync();
}

void DismissOnBack::dispose() { std::erase(openOverlays(), this); }

void DismissOnBack::recordPage() {
  const auto* info = context().find<ui::RoutePageInfo>();
  page_ = info && info->router ? std::optional(*info) : std::nullopt;
}

void DismissOnBack::sync() {
  auto& open = openOverlays();
  std::erase(open, this);
  if (props().open) open.push_back(this);
}
