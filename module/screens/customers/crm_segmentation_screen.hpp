#pragma once
// "Customer insights" at "/customers/segmentation": the overview's eight figures, the segments (rule
// sets the server counts live) with their editor and templates, the groups (lists the user keeps) and
// the referrals. A segment's or a group's customers open as a page over the tabs; back or Escape returns
// to the tab it came from.

#include <functional>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "screens/customers/crm_members_page.hpp"
#include "ui/consumer_view.hpp"

class CrmSegmentationScreen final : public ui::ConsumerStatefulViewOf<int> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  int tab() const { return tab_; }

 private:
  ui::Node _overviewTab(ui::BuildContext& context);
  ui::Node _segmentsTab(ui::BuildContext& context);
  ui::Node _groupsTab(ui::BuildContext& context);
  ui::Node _referralsTab(ui::BuildContext& context);

  void _refreshSegments();
  void _openSegmentMembers(const nlohmann::json& segment);
  void _openGroupMembers(const nlohmann::json& group, bool mayManage);
  void closeMembers();
  // Back: closes a members page shown over the tabs and stays; otherwise the screen may be left.
  async::Task<bool> leaveOrClose();
  // Asks, then removes; the failure's message or `done` shows after.
  async::Task<void> confirmAndDelete(std::string title, std::string message, std::function<async::Task<void>()> remove,
                                     std::function<void()> after, std::string done);
  async::Task<void> _deleteSegment(nlohmann::json segment);
  async::Task<void> _openEditor(std::optional<nlohmann::json> segment);
  async::Task<void> _showTemplates();
  async::Task<void> _editGroup(std::optional<nlohmann::json> group);
  async::Task<void> _deleteGroup(nlohmann::json group);
  async::Task<void> _showCreateReferralDialog();
  async::Task<void> _claim(std::int64_t id);

  int tab_ = 0;
  std::optional<CrmMembersPageProps> members_;
  // Set when the members page shown is a group's, so the groups reload when it closes.
  bool membersOfGroup_ = false;
  int membersOpened_ = 0;
};
