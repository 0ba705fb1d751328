#pragma once
// The preview of the past-sales import: the kept rows as they will be recorded, 50 at a time with "Show
// more", the sale dates read with the wizard's day order (the ones it cannot read in red), and a tap on a
// row opening a small editor whose "Save row" hands the corrected row back.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/components/standard_page.hpp"
#include "docs/workbook.hpp"
#include "screens/sales_operations/historical_sales_format.hpp"
#include "ui/ui.hpp"

using SaleDateReader = std::function<std::optional<docs::Date>(std::string_view)>;

// "4 May 2025", and with the weekday "Sun 4 May 2025".
std::string saleDateText(const docs::Date& date);
std::string saleDateTextWithWeekday(const docs::Date& date);

struct EditableSalesPreviewProps {
  std::shared_ptr<const std::vector<std::vector<std::string>>> rows{};
  SalesColumnMapping mapping{};
  SaleDateReader dateReader{};
  std::function<void(std::size_t index, std::vector<std::string> row)> onRowChanged{};
};

class EditableSalesPreview final : public ui::StatefulViewOf<EditableSalesPreviewProps> {
 public:
  static constexpr std::size_t kPage = 50;

  ui::Node build(ui::BuildContext& context) override;

  // The mapped fields in display order.
  std::vector<std::string> _fields() const;
  // The rows whose date cannot be read; 0 without a date column.
  std::size_t _unreadableDates() const;
  std::size_t shownCount() const { return shown_; }
  // Opens the row editor for the row and hands a saved row to the callback.
  async::Task<void> _edit(std::size_t index);

 private:
  ui::Node valueCell(const KitTones& tones, const std::vector<std::string>& row, const std::string& field) const;

  std::size_t shown_ = kPage;
};

// A row with the editor's texts written, trimmed, into their mapped columns; it is first given as many cells
// as the highest mapped column needs.
std::vector<std::string> correctedSalesRow(std::vector<std::string> row, const SalesColumnMapping& mapping,
                                           const std::vector<std::pair<std::string, std::string>>& texts);
