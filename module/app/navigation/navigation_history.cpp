/*
 * Keeps a bounded trail by comparing each new page with the last two entries.
 */
#include "app/navigation/navigation_history.hpp"

#include "router/location.hpp"

std::string VisitedPage::path() const { return router::parseUri(location).path; }

void NavigationHistory::visit(VisitedPage page) {
  const std::string path = page.path();
  if (path.starts_with("/auth/")) {
    entries_.clear();
    return;
  }
  if (!entries_.empty() && entries_.back().path() == path) {
    entries_.back() = std::move(page);
    return;
  }
  // Here the query counts too: after /a?x=1 and /b, /a?x=1 removes /b, while /a?x=2 is appended.
  if (entries_.size() >= 2 && entries_[entries_.size() - 2].location == page.location) {
    entries_.pop_back();
    return;
  }
  entries_.push_back(std::move(page));
  if (entries_.size() > maxEntries) entries_.erase(entries_.begin());
}
