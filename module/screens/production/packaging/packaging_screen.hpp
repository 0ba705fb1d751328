#pragma once
// The packaging history at "/warehouse/packaging": one card per run, the runs saved on this device and not
// synced yet first; further pages of the server's list load as the list nears its end. "New packaging"
// (for users who may adjust stock) opens the packaging form and reloads the list when a run was saved.

#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/warehouse/packaging_run.hpp"
#include "ui/consumer_view.hpp"

// The texts of one run's card, top to bottom.
struct PackagingRunCardText {
  std::string title = {};
  bool pending = false;  // shows "Not synced yet"
  std::string facts = {};  // number (not for a pending run), time, warehouse(s), joined with " - "
  std::vector<std::string> packed = {};  // "1,250 × Rice 500 g"
  std::string taken = {};  // "Taken from stock: 10 kg · lost while packing: 0.5 kg"
  std::optional<std::string> by = std::nullopt;  // "By Ann · Morning shift"
  bool operator==(const PackagingRunCardText&) const = default;
};
PackagingRunCardText packagingRunCardText(const PackagingRun& run);

class PackagingScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  void reload();
  void loadMore(std::int64_t shownPage);
  async::Task<void> loadPage(std::int64_t page);
  async::Task<void> openForm();
  ui::Node runList(ui::BuildContext& context, const PackagingRunList& first);

  // The pages after the first, read as the list reaches its end; dropped on every reload.
  std::vector<PackagingRun> more_;
  std::int64_t lastPage_ = 1;
  bool hasMore_ = true;
  bool loadingMore_ = false;
  // Raised on every reload, so that a page read before it is dropped.
  int generation_ = 0;
};
