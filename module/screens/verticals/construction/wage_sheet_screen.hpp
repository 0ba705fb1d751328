#pragma once
// One wage sheet of a project's casual crew at "/verticals/construction/wage-sheets/:id": a line per worker
// (name, trade, days, day rate, extra), the amounts, the total and the worker count as they are typed, "Save"
// and "Pay the crew" with one of the business's payment methods. Paying books the sheet as the project's
// labour and locks it: a paid sheet shows the server's total and count and can no longer be changed.
//
// A figure that does not read as a number is an error at its field: the sheet can then be neither saved
// nor paid, so nothing typed is ever sent as 0 by mistake.
//
//   ui::view<WageSheetScreen>(WageSheetScreenProps{.id = 31})

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/construction/construction_records.hpp"
#include "data/models/tenant/payment_method_config.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

// The texts of one line as the editor holds them.
struct WageRowTexts {
  std::string name = {};
  std::string trade = {};
  std::string days = {};
  std::string dayRate = {};
  std::string extra = {};
  std::string phone = {};  // kept from the received line, not edited
  bool operator==(const WageRowTexts&) const = default;
};

// The texts a received line starts with: a figure of 0 is left empty.
WageRowTexts wageRowTexts(const WageLine& line);
// A figure as typed: the empty text is 0; none when the text does not read as a number.
std::optional<double> wageFigure(std::string_view text);
// Days × day rate + extra, unrounded; a figure that does not read counts 0 (its field shows the error).
double wageRowAmount(const WageRowTexts& row);
// Whether every figure of the row reads.
bool wageRowReads(const WageRowTexts& row);
// The line as it is sent: name and trade trimmed, the phone kept, the figures read (0 when empty).
WageLine wageRowLine(const WageRowTexts& row);

struct WageSheetFigures {
  double total = 0;
  std::int64_t workers = 0;
  bool reads = true;  // every figure of every row reads
  bool operator==(const WageSheetFigures&) const = default;
};
// A paid sheet's figures are the server's; otherwise the rows' amounts summed and the rows with days above 0.
WageSheetFigures wageSheetFigures(const WageSheet& sheet, const std::vector<WageRowTexts>& rows);
// "1 worker", "3 workers".
std::string wageWorkersText(std::int64_t count);
// {"lines": [...]} with one line per row, blank rows included.
nlohmann::json wageSheetBody(const std::vector<WageRowTexts>& rows);
// The method chosen before the pay question: the first cash method, else the first; none without methods.
std::optional<std::size_t> wagePaymentChoice(const std::vector<PaymentMethodConfig>& methods);

struct WageSheetScreenProps {
  std::int64_t id = 0;
  bool operator==(const WageSheetScreenProps&) const = default;
};

class WageSheetScreen final : public ui::ConsumerStatefulViewOf<WageSheetScreenProps> {
 public:
  WageSheetScreen();
  ~WageSheetScreen() override;
  ui::Node build(ui::BuildContext& context) override;

  // Sends the rows; true when they were saved. `quiet` shows no "Saved".
  async::Task<bool> _save(WageSheet sheet, bool quiet = false);
  // The save itself: none once saved, else the failure's text (shown by the caller).
  async::Task<std::optional<std::string>> _store(WageSheet sheet);
  // Asks for the method and pays `total` to the crew, saving first when something changed.
  async::Task<void> _pay(WageSheet sheet, double total);

 private:
  struct Row;
  void _load(const WageSheet& sheet);
  void addRow(const WageLine& line);
  std::vector<WageRowTexts> texts() const;
  ui::Node rowView(ui::BuildContext& context, Row& row, bool locked, bool wide);

  std::optional<std::vector<std::unique_ptr<Row>>> rows_;
  std::unique_ptr<ui::TextController> search_;
  int nextRow_ = 0;
  bool dirty_ = false;
  bool busy_ = false;
};
