#pragma once
// One goods receipt at "/purchases/receipts/:id", read-only: its correction banner, header, information,
// every received line with its quantities in the unit it was received in (and, for a pack, what reached
// the stock in base units), totals, shipping, notes and quality. The app bar opens the "Goods Received
// Note" PDF and leads to paying for the delivery and to recording the supplier's invoice for it; while the
// server allows it, the page corrects the receipt (in the receipt form) or reverses it with a reason.
//
// A reversal carries one key from the confirmed reason until the server has answered, so a press after a
// lost answer cannot reverse twice; a second press while one runs is ignored, and after a lost answer the
// page shows the receipt as the server holds it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/purchases/goods_receipt.hpp"
#include "ui/consumer_view.hpp"

struct GoodsReceiptDetailProps {
  std::int64_t receiptId = 0;
};

// The banner above a receipt: red for a reversed one, blue for one that corrects another; none otherwise.
struct GoodsReceiptBanner {
  std::string text;
  bool voided = false;
};
std::optional<GoodsReceiptBanner> goodsReceiptBanner(const GoodsReceipt& receipt);

// One received line as the page writes it. Quantities are counted in the unit the line was received in;
// `addedToStock` (for a line in a pack) is the accepted quantity in the product's own unit.
struct GoodsReceiptLineTexts {
  std::string title;
  std::string subtitle;
  std::string unitCost;  // "MK 120.00 / crate"
  double value = 0;      // the server's line total, else accepted × unit cost
  std::string received;
  std::string damaged;
  std::string accepted;
  std::string rejected;  // with " - " and the reason when one is set
  std::optional<std::string> addedToStock;
};
GoodsReceiptLineTexts goodsReceiptLineTexts(const GoodsReceiptItem& item);

enum class StarFill { full, half, empty };
std::array<StarFill, 5> qualityStars(double rating);

// The reason dialog's message for reversing the receipt.
std::string goodsReceiptReversalMessage(const GoodsReceipt& receipt);

class GoodsReceiptDetailScreen final : public ui::ConsumerStatefulViewOf<GoodsReceiptDetailProps> {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

  void refreshData();
  async::Task<void> reverse();
  async::Task<void> correct();
  bool reversing() const { return reversing_; }

 private:
  void goBack();
  ui::Node receiptBody(ui::BuildContext& context, const GoodsReceipt& receipt);
  ui::Node actionArea(ui::BuildContext& context, const GoodsReceipt& receipt);

  // A reversal or a correction is under way (from its press to its end), and its request is out.
  async::Task<void> loadStockWaiting();
  bool stockWaiting_ = false;  // the server's stock figures for this receipt have not reached the device
  bool reversing_ = false;
  bool sending_ = false;
  // The key of the reversal: one decision, whatever its reason, kept until the server has recorded it.
  WriteKey reversalKey_;
};
