#pragma once
// The goods receipt form's draft on this device: one per business for a new receipt and one per purchase
// order the form was opened for. A clear wins over every write that started before it: each write checks,
// right before it stores, that no clear came since it began, so a write still waiting for the business's
// schema when the receipt is saved cannot bring the draft back; a write the clear finds storing is removed
// by the clear after it, and reports that it was not kept.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "screens/purchases/goods_receipt_lines.hpp"

class ReceiptDraftStore : public std::enable_shared_from_this<ReceiptDraftStore> {
 public:
  explicit ReceiptDraftStore(std::optional<std::int64_t> routeOrderId) : routeOrderId_(routeOrderId) {}

  async::Task<std::string> key();
  // Stores the draft, or removes it when the form holds nothing. False when it was dropped (suppressed,
  // or a clear came while it waited).
  async::Task<bool> save(ReceiptHeader header, std::vector<ReceiptLine> lines, Timestamp now);
  // The stored draft worth restoring; a text that is no JSON object is removed.
  async::Task<std::optional<ReceiptDraft>> restore();
  // `preventResave`: nothing is written afterwards until `allowWrites`.
  async::Task<void> clear(bool preventResave);
  void allowWrites() { suppressed_ = false; }
  bool suppressed() const { return suppressed_; }
  // The key of a save that was sent: every later write of the draft keeps it.
  void keepSentKey(std::string key) { sentKey_ = std::move(key); }

 private:
  std::optional<std::int64_t> routeOrderId_;
  std::optional<std::string> sentKey_;
  std::uint64_t generation_ = 0;
  bool suppressed_ = false;
};
