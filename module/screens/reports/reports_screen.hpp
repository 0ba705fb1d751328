#pragma once
// The report library at "/reports" and its category routes: pick a report of the server's catalogue, set
// its period and filters, read the generated document and export it. From 1200 wide the banner, the date
// toolbar and the filter bars stand above the report navigator (search, categories, reports) with the
// document pane beside it; narrower, a card naming the chosen report opens the report picker sheet, and the
// pane takes the full width. The state and its operations are `_ReportsScreenState`'s.
//
//   ui::view<ReportsScreen>(ReportsScreenProps{.category = ReportCategory::purchases})

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "screens/reports/report_cards.hpp"
#include "screens/reports/reports_screen_state.hpp"
#include "ui/scroll.hpp"

namespace reports {

// The desktop arrangement: at least 1200 wide.
bool _isDesktopArrangement(double width);
// The date toolbar stacks its controls: narrower than 480.
bool _stacksToolbar(double width);
// "1 report", "12 reports".
std::string _reportCountText(std::size_t count);
// The report a list of tiles shows selected: the chosen one, else the first tile; none for an empty list.
std::optional<std::string> _markedReportId(const std::vector<ReportDefinition>& tiles, const std::optional<std::string>& chosenId);
// The business as the banner names it ("Selected business" without one) and as the empty page does
// ("this business").
std::string _bannerBusinessName(const std::optional<std::string>& businessName);
std::string _emptyReportsText(const std::optional<std::string>& businessName);

// The picker sheet's choices while it is open.
struct _ReportPickerSheetProps {
  ReportCatalog catalog = {};
  std::string categoryKey = {};
  std::optional<std::string> selectedReportId = {};
  std::string search = {};
  std::function<void(std::string)> onSearch = {};
  std::function<void(std::string)> onCategory = {};
  std::function<void(const ReportDefinition&)> onReport = {};
};

class _ReportPickerSheet : public ui::StatefulViewOf<_ReportPickerSheetProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  const std::string& selectedCategoryKey() const { return selectedCategoryKey_; }
  const std::optional<std::string>& selectedReportId() const { return selectedReportId_; }
  const std::string& search() const { return search_; }

 protected:
  void initState() override;

 private:
  std::string selectedCategoryKey_;
  std::optional<std::string> selectedReportId_;
  std::string search_;
  ui::ScrollController list_;
};

}  // namespace reports

class ReportsScreen final : public reports::_ReportsScreenState {
 public:
  ui::Node build(ui::BuildContext& context) override;
  // Shows the report picker sheet over the screen.
  void _openReportPicker(const ReportCatalog& catalog, const std::string& categoryKey,
                         const std::optional<ReportDefinition>& chosen);

 private:
  async::Task<void> pickReport(ReportCatalog catalog, std::string categoryKey, std::optional<std::string> chosenId);
  ui::Node page(ui::BuildContext& context, const ReportCatalog& catalog, const std::optional<state::AsyncValue<ReportDocument>>& document,
                const std::string& categoryKey, const std::optional<ReportDefinition>& chosen,
                const std::optional<std::string>& businessName);
  void exportDocument(std::shared_ptr<const ReportDocument> document, ReportExportFormat format);
  void refresh();

  std::shared_ptr<reports::_ReportCardOpenState> _openCards = std::make_shared<reports::_ReportCardOpenState>();
};
