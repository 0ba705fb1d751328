#pragma once
// The customers of one segment or group, thirty at a time with a search box: export to CSV, save a
// segment's customers as a group, add customers to a group through a picker and remove them. The caller
// hands it the loader, the export and the actions that exist. Each load belongs to a generation: a
// search starts a new one, and the answer of an older load is dropped, so overlapping loads never append
// stale pages.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/repositories/crm_segmentation_repository.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

struct CrmMembersPageProps {
  std::string title = {};
  std::string description = {};
  std::function<async::Task<CrmMembersPage>(int page, std::string search)> fetchPage = {};
  std::string exportFileName = {};
  std::function<async::Task<std::string>()> fetchCsv = {};
  std::function<async::Task<nlohmann::json>(std::string name)> onSaveAsGroup = {};
  std::function<async::Task<void>(std::vector<std::int64_t> ids)> onAddMembers = {};
  std::function<async::Task<void>(std::int64_t id)> onRemoveMember = {};
  std::function<void()> onClose = {};
};

class _MembersPage final : public ui::ConsumerStatefulViewOf<CrmMembersPageProps> {
 public:
  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  void _reload();
  async::Task<void> _loadPage();
  async::Task<void> _export();
  async::Task<void> _saveAsGroup();
  async::Task<void> _add();
  async::Task<void> _remove(CrmMember member);

 private:
  ui::Node memberRow(ui::BuildContext& context, const CrmMember& member);
  void searchChanged();

  ui::TextController search_;
  std::vector<CrmMember> members_;
  int page_ = 1;
  std::int64_t total_ = 0;
  bool hasMore_ = false;
  bool loading_ = true;
  std::optional<std::string> error_;
  std::uint64_t generation_ = 0;
  async::Debouncer debounce_{std::chrono::milliseconds(400)};
  int escapeHandler_ = 0;
};
