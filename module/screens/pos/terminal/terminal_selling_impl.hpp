#pragma once
// The private state of `TerminalSelling`, shared by its source files.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/loop.hpp"
#include "async/stream.hpp"
#include "providers/till_product_filter.hpp"
#include "screens/pos/terminal/terminal_selling.hpp"
#include "state/container.hpp"

struct TerminalSelling::Impl {
  async::ScopedTimer searchDebounce;
  async::ScopedTimer pendingQuantityTimer;
  async::ScopedTimer barcodeFlashTimer;
  async::ScopedTimer autoDiscountTimer;
  bool autoDiscountRefreshing = false;
  std::optional<std::string> autoDiscountDue;  // a refresh that fell due while another ran
  bool clockWarningShown = false;
  bool attached = false;
  async::Subscription scans;
  // The till's sales still queued on the device, and the sync state that tells when one may have failed.
  std::vector<QueuedSale> watchedSales;
  async::Subscription syncSnapshots;
  bool checkingRefusals = false;
  std::optional<state::ProviderSubscription> cartListener;
  TillProductFilter localSearch;
};

// A host callback that may be absent: false then.
inline bool call(const std::function<bool()>& fn) { return fn && fn(); }
