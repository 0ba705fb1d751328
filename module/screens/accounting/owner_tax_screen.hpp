#pragma once
// "Owner, Grants & Tax Adjustments" at "/accounting/owner-tax": owner drawings, owner contributions, grants
// received and withholding tax of the current business, totalled by kind over every entry, filtered by
// kind, recorded through `_RecordAdjustmentDialog`, cancelled (reversed in the books) and imported from a
// spreadsheet. Recording and importing are offered only with the add right, cancelling only with the
// change right.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "async/task.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/accounting/owner_tax_entry.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

// One entry: the kind's avatar, the description (struck through once cancelled), the subtitle, the amount
// and, for a live entry the user may cancel, the "Cancel" button.
struct _EntryTile {
  ui::Key key = {};
  OwnerTaxEntry entry = {};
  std::function<void(const OwnerTaxEntry&)> onCancel = {};  // none: no cancel button
  ui::Node build(ui::BuildContext& context) const;
};

struct _RecordAdjustmentDialogProps {
  std::string initialKind = "owner_drawing";
};

// "Record finance adjustment": closes with true once the server booked the entry, false when cancelled.
// One idempotency key for the dialog's life, so that pressing "Post adjustment" again after a time-out
// never books the entry twice.
class _RecordAdjustmentDialog final : public ui::ConsumerStatefulViewOf<_RecordAdjustmentDialogProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  const std::string& kind() const { return kind_; }
  bool saving() const { return saving_; }

 protected:
  void initState() override;

 private:
  async::Task<void> pickDate();
  async::Task<void> save();

  std::string kind_;
  std::string outcome_ = "receivable";
  std::optional<std::int64_t> account_;
  Timestamp date_;
  ui::TextController description_, amount_, party_, reference_;
  bool saving_ = false;
  std::optional<std::string> error_;
  // The entry's key: kept over the retries of the same entry (see core/utils/write_key.hpp).
  WriteKey key_{"owner-tax"};
};

class OwnerTaxScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  const std::string& filter() const { return filter_; }

 private:
  ui::Node body(ui::BuildContext& context, bool mayCancel);
  async::Task<void> openImport();
  async::Task<void> record();
  async::Task<void> cancelEntry(OwnerTaxEntry entry);

  std::string filter_ = "all";
  bool recording_ = false;
  std::set<std::int64_t> cancelling_;           // a second press while one runs does nothing
  DecisionKeys cancelKeys_{[](const std::string&) { return newClientKey("owner-tax-cancel"); }};  // one per entry's cancel
};
