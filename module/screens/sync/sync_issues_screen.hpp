#pragma once
// The sync issues page ("/sync-issues"): every queued write of the current business that the server has
// not received, split into those that need the user's attention (failed) and those waiting, with the
// overall sync state, the datasets whose last download failed, and per item the reason and the fixes
// (retry, discard after a confirmation, or the page where the cause is mended).

#include <set>
#include <string>

#include "async/stream.hpp"
#include "async/task.hpp"
#include "data/models/offline/sync_issue.hpp"
#include "ui/consumer_view.hpp"

class SyncIssuesScreen : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  // "1 item needs your attention", "2 items waiting to sync", "Everything is synced".
  static std::string headline(std::size_t failed, std::size_t waiting);
  // The card's heading: "New sale", "Change product".
  static std::string issueHeading(const SyncIssue& issue);

 protected:
  void initState() override;
  void dispose() override;

 private:
  bool online() const;
  async::Task<void> reload();
  void fix(const SyncIssue& issue, SyncFix fix);
  async::Task<void> retry(SyncIssue issue);
  async::Task<void> discard(SyncIssue issue);
  async::Task<void> run(std::string id, std::function<async::Task<void>()> action, std::string success);
  async::Task<void> details(SyncIssue issue);
  void copy(const SyncIssue& issue);
  async::Task<void> retryAll();
  async::Task<void> syncNow();

  bool waitingTab_ = false;
  std::set<std::string> running_;
  bool bulk_ = false;
  std::vector<std::string> pullProblems_;
  async::Subscription pullProblemSubscription_;
};
