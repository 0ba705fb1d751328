#pragma once
// The page on which a supplier's prices for a request for quotation are entered: by the business, which
// records a quote a supplier gave outside the system (or edits one it recorded), and by the supplier in
// the portal, which prepares or revises its own quote. Nothing is saved until the save call succeeds; the
// page closes with the saved quotation.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/purchases/procurement.hpp"
#include "screens/purchases/quote_editor_lines.hpp"
#include "screens/shared/page_frame.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

struct QuoteEditorProps {
  std::int64_t rfqId = 0;
  std::string rfqNumber = {};
  std::string rfqTitle = {};
  std::vector<RequestForQuotationItem> items = {};
  // The invited suppliers the quote can be from (business mode).
  std::vector<RequestForQuotationInvite> invites = {};
  std::optional<std::int64_t> supplierId = std::nullopt;
  // The quote being edited or revised.
  std::optional<SupplierQuotation> existing = std::nullopt;
  // A price sheet the server read, applied when the page opens.
  std::optional<ParsedQuoteSheet> sheet = std::nullopt;
  bool portal = false;
  std::optional<Timestamp> dueDate = std::nullopt;
  std::optional<std::string> revisionNote = std::nullopt;
  bool showTargets = true;
  // Runs after a save that may have been recorded (its answer never came) or was refused as a conflict: the
  // pages behind the editor read what the server holds, so leaving the editor shows that quote.
  std::function<void()> reread = {};
};

// Opens the editor over the whole window, in `frame` when one is given; the saved quotation, or none when
// it was left otherwise.
async::Task<std::optional<SupplierQuotation>> openQuoteEditor(ui::StatefulView& screen, QuoteEditorProps props, PageFrame frame = {});

// The dialog that sums up what the server read from a price sheet; completes when it is closed.
async::Task<void> showSheetImportSummary(ui::BuildContext& context, ParsedQuoteSheet sheet);
// Its title: "<n> prices read" ("1 price read").
std::string sheetImportTitle(const ParsedQuoteSheet& sheet);

class QuoteEditorScreen final : public ui::ConsumerStatefulViewOf<QuoteEditorProps> {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

  // Checks and saves; a second press while a save runs does nothing.
  async::Task<void> _save();
  async::Task<void> _downloadSheet();
  async::Task<void> _importSheet();
  void _applySheet(const ParsedQuoteSheet& sheet);

  bool _revising() const { return props().existing.has_value(); }
  // `_subtotal` + shipping + tax − discount.
  double _total() const;
  double _subtotal() const;

  const std::vector<std::unique_ptr<QuoteLineInput>>& lines() const { return lines_; }
  std::optional<std::int64_t> supplierId() const { return supplierId_; }
  const std::optional<std::string>& errorText() const { return error_; }
  bool saving() const { return saving_; }
  Date quoteDate() const { return quoteDate_; }
  std::optional<Date> validUntil() const { return validUntil_; }
  ui::TextController& leadTime() { return leadTime_; }
  ui::TextController& shipping() { return shipping_; }
  ui::TextController& paymentTerms() { return paymentTerms_; }
  ui::TextController& notes() { return notes_; }

 private:
  void applyExisting(const SupplierQuotation& quote);
  async::Task<void> _pickDate(bool validUntil);
  ui::Node header(ui::BuildContext& context);
  ui::Node bottomBar(ui::BuildContext& context);
  std::vector<const QuoteLineInput*> lineViews() const;

  ui::TextController reference_;
  ui::TextController leadTime_{"7"};
  ui::TextController paymentTerms_;
  ui::TextController deliveryTerms_;
  ui::TextController shipping_;
  ui::TextController tax_;
  ui::TextController discount_;
  ui::TextController notes_;
  ui::TextController internalNotes_;
  Date quoteDate_{};
  std::optional<Date> validUntil_;
  std::optional<std::int64_t> supplierId_;
  bool saving_ = false;
  bool busy_ = false;
  bool showErrors_ = false;
  std::optional<std::string> error_;
  std::vector<std::unique_ptr<QuoteLineInput>> lines_ = {};
  // The key of the quote being saved, tied to what was entered.
  WriteKey saveKey_;
};
