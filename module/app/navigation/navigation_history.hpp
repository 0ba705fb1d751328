#pragma once
// The pages visited through the router, oldest first, so that a back request has somewhere to go: the
// router replaces whole locations and keeps no history of its own.

#include <any>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct VisitedPage {
  std::string location;  // path and query, as the router reports it
  std::any extra;        // handed back when returning to the page

  // The location's path without query and fragment.
  std::string path() const;
};

class NavigationHistory {
 public:
  static constexpr std::size_t maxEntries = 50;

  // Records a page: a sign-in page ("/auth/...") forgets everything; the same path again replaces the last
  // entry; the page before the last one again shortens the history by one; anything else is appended,
  // dropping the oldest beyond 50.
  void visit(VisitedPage page);
  void clear() { entries_.clear(); }

  const VisitedPage* current() const { return entries_.empty() ? nullptr : &entries_.back(); }
  const std::vector<VisitedPage>& entries() const { return entries_; }

 private:
  std::vector<VisitedPage> entries_;
};
