#pragma once
// The stock take being counted, as the list screen and the creation sheet open it: the banner that brings
// it back, the sheet over the list that shows its lines with progress, search and filters, the count
// dialog (from a tap or a scan), the counting sheet and the import of a filled-in one, setting the rest
// to 0 and completing the take with or without adjusting stock, after which its report opens.
//
// Every count is saved as it is entered (queued offline for a take the server knows); setting the rest
// to 0 and completing need the server, and first send the take's queued counts.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/typed_number.hpp"
#include "core/utils/write_key.hpp"
#include "providers/stock_takes_provider.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/view.hpp"

// A quantity with three decimals at most, rounded, without trailing zeros: 12.5, 12, 0.001 for 0.0007.
std::string formatCountQuantity(double value);

// The lines the sheet shows: those whose product name or SKU holds the search (any case), then those the
// filter keeps ("pending", "counted", "variance"; "all" keeps all), in their order.
std::vector<std::shared_ptr<StockTakeCountItem>> visibleCountLines(const StockTakeLines& lines, const std::string& search,
                                                                   const std::string& filter);
// The same lines by their places in `lines.items`.
std::vector<std::size_t> visibleCountLinePlaces(const StockTakeLines& lines, const std::string& search, const std::string& filter);

// What a typed count reads as: the quantity, or the message to show.
struct TypedCount {
  std::optional<double> quantity;
  std::string error;
};
TypedCount readTypedCount(const std::string& text, const NumberConvention& convention);

// The banner over the list while a take is current: "Active Stock Take", its number ("In Progress"
// without one), its counting sheet, and "Continue".
struct ActiveStockTakeBanner {
  ui::Key key = {};
  nlohmann::json take = {};
  std::function<void()> onContinue = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The sheet of the current take over the page of `context`; nothing while no take is current. Completes
// when it closes; when it completed the take, and the view whose lifetime `alive` is still lives, the page
// says so and opens the take's report.
async::Task<void> showActiveStockTakeSheet(ui::BuildContext& context, async::LifetimeToken alive);

// The count dialog of one line of the current take; nothing while no take is current. `context` belongs
// to the view whose lifetime `alive` is; after the dialog it is used only while that view lives.
async::Task<void> showStockTakeCountDialog(ui::BuildContext& context, async::LifetimeToken alive,
                                           std::shared_ptr<StockTakeCountItem> line);


// The current business's display name, "" when none is current.
std::string currentBusinessName(state::Container& container);

struct StockTakeCountDialogProps {
  std::shared_ptr<StockTakeCountItem> line;
  // Stores the count; fails with the message to show.
  std::function<async::Task<void>(double quantity, std::string notes)> save;
  NumberConvention convention = {};
};

// Closes with the saved quantity (a double), or with nothing when cancelled.
class StockTakeCountDialog final : public ui::StatefulViewOf<StockTakeCountDialogProps> {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> save();

  ui::TextController quantity_;
  ui::TextController notes_;
  std::optional<std::string> error_;
  bool saving_ = false;
};

// Closes with the id of the take it completed (an std::int64_t), else with nothing.
class ActiveStockTakeSheet final : public ui::ConsumerStatefulView {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> importSheet();
  async::Task<void> printSheet();
  async::Task<void> zeroUncounted();
  async::Task<void> completeStockTake();
  async::Task<void> countLine(std::shared_ptr<StockTakeCountItem> line);

  ui::TextController search_;
  std::string searchText_;
  std::string filter_ = "all";
  bool importing_ = false;
  // The keys of the counts read from counted sheets, one per take, line and count: the same file imported
  // again after a lost answer sends each of its rows under the key of its first attempt.
  std::shared_ptr<std::map<std::string, std::shared_ptr<WriteKey>>> importKeys_ =
      std::make_shared<std::map<std::string, std::shared_ptr<WriteKey>>>();
  bool zeroing_ = false;
  bool completing_ = false;
  // The lines' counts, worked out again only once the lines were published anew (a keystroke of the
  // search leaves them as they are).
  struct Counts {
    std::size_t counted = 0;
    std::size_t variances = 0;
  };
  std::optional<Counts> counts_;
  state::ProviderSubscription linesChanged_;
};

// The notes the answer of setting the rest to 0 gives each line, by line id.
std::map<std::int64_t, std::optional<std::string>> zeroNotes(const nlohmann::json& answer);
