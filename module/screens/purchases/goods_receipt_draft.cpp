#include "screens/purchases/goods_receipt_draft.hpp"

#include "core/utils/text.hpp"
#include "data/services/storage_service.hpp"

async::Task<std::string> ReceiptDraftStore::key() {
  const std::optional<std::string> schema = co_await StorageService::getCurrentTenantSchema();
  co_return receiptDraftKey(schema, routeOrderId_);
}

async::Task<bool> ReceiptDraftStore::save(ReceiptHeader header, std::vector<ReceiptLine> lines, Timestamp now) {
  auto self = shared_from_this();
  if (suppressed_) co_return false;
  const std::uint64_t started = generation_;
  const std::string storageKey = co_await key();
  // A clear (the receipt was created, or the draft discarded) came while the key was read.
  if (suppressed_ || generation_ != started) co_return false;
  if (receiptDraftHasContent(header, lines)) {
    co_await StorageService::saveString(storageKey, encodeReceiptDraft(header, lines, now, sentKey_));
  } else {
    co_await StorageService::remove(storageKey);
  }
  // A clear that came while the draft was stored removes it after this write: the draft is not kept.
  co_return !suppressed_ && generation_ == started;
}

async::Task<std::optional<ReceiptDraft>> ReceiptDraftStore::restore() {
  auto self = shared_from_this();
  const std::string storageKey = co_await key();
  const std::optional<std::string> text = StorageService::getString(storageKey);
  if (!text || trimText(*text).empty()) co_return std::nullopt;
  DecodedReceiptDraft decoded = decodeReceiptDraft(*text);
  if (!decoded.valid) {
    co_await StorageService::remove(storageKey);
    co_return std::nullopt;
  }
  if (!decoded.worthRestoring) co_return std::nullopt;
  co_return std::move(decoded.draft);
}

async::Task<void> ReceiptDraftStore::clear(bool preventResave) {
  auto self = shared_from_this();
  ++generation_;
  if (preventResave) suppressed_ = true;
  const std::string storageKey = co_await key();
  co_await StorageService::remove(storageKey);
}
