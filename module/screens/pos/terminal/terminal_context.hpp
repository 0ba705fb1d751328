#pragma once
// What the till screen shares with its parts. The till (`PosTerminalScreen`) owns every piece of till
// state; its parts hold none of their own:
//
// - `TerminalFields` are the till's own fields that the selling logic reads and changes (always through
//   `TerminalHost::redraw`, so the till rebuilds);
// - `TerminalHost` is what the till offers the selling logic: its fields, its lifetime, its context and
//   provider container, the register and session it sells on, and the session actions;
// - `TerminalContext` is the picture of one build handed to the till's widgets: the dark flag, the width
//   class, the session, the register and its warehouse, the cart and its totals.
//
// After every wait, code working for the till checks `TerminalHost::lifetime()` and stops quietly when the
// till is gone.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "async/coordination.hpp"
#include "async/loop.hpp"
#include "async/task.hpp"
#include "data/models/auth/user.hpp"
#include "data/models/pos/cart_summary.hpp"
#include "data/models/pos_session/pos_session.hpp"
#include "data/models/pos_session/register.hpp"
#include "providers/cart_provider.hpp"
#include "state/container.hpp"
#include "ui/controls.hpp"
#include "ui/focus.hpp"

namespace ui {
class BuildContext;
}

// The till's fields shared with the selling logic, with their values when the till opens.
struct TerminalFields {
  std::string searchQuery;                        // current search text
  std::optional<std::int64_t> selectedCategoryId;  // selected product category
  std::string sortBy = "name";                    // product sort key
  bool cartSheetOpen = false;                     // the narrow layout's cart sheet is open
  bool paymentOpen = false;                       // the payment panel is open
  bool submitting = false;                        // a sale is being submitted
  std::optional<std::string> activeCartLineId;    // the selected cart line
  std::string quantityEntry;                      // quantity typed for the selected line, as shown
  std::string pendingQuantityDigits;              // digit keys not yet applied
  std::optional<async::TimePoint> pendingQuantityStartedAt;
  std::optional<std::string> barcodeFlashText;    // text of the scan notice; none hides it
  bool barcodeFlashIsError = false;               // the scan notice is a warning
  bool autoDiscountRefreshing = false;            // an automatic promotion refresh is running
  bool clockWarningShown = false;                 // the device clock warning was shown
};

// The till as the selling logic sees it. Implemented by `PosTerminalScreen`.
class TerminalHost {
 public:
  virtual ~TerminalHost() = default;

  virtual TerminalFields& fields() = 0;
  // Runs `change` (may be empty) and rebuilds the till.
  virtual void redraw(const std::function<void()>& change = {}) = 0;
  // Alive while the till is shown.
  virtual async::LifetimeToken tillLifetime() const = 0;
  virtual ui::BuildContext& tillContext() = 0;
  virtual state::Container& tillContainer() = 0;

  virtual ui::TextController& searchController() = 0;
  virtual ui::FocusNode& searchFocusNode() = 0;
  virtual ui::FocusScopeNode& shortcutFocusNode() = 0;

  // The selected register, else the current session's register of the loaded list.
  virtual std::optional<Register> activeTerminalRegister() = 0;
  // The warehouse whose stock the register sells; none when no warehouse applies.
  virtual std::optional<std::int64_t> effectiveWarehouseIdForRegister(const std::optional<Register>& value) = 0;
  // The current session exists and its status is "open".
  virtual bool hasActiveSession() = 0;
  virtual std::optional<POSSession> currentSession() = 0;
  virtual std::optional<User> signedInUser() = 0;

  // The till's floating two-second notice: red for an error, green otherwise.
  virtual void showSnack(const std::string& message, bool isError) = 0;
  virtual void openPayment() = 0;
  virtual async::Task<bool> holdCurrentCart(bool closePaymentOnSuccess) = 0;
  virtual void reloadTerminalProducts() = 0;
};

// One build of the till, as its widgets get it.
struct TerminalContext {
  bool isDark = false;
  bool wide = false;     // at least 1200 wide: product browser and cart side by side
  bool compact = false;  // under 480 wide
  bool isRestaurant = false;
  std::optional<POSSession> session;
  std::optional<Register> terminalRegister;
  std::optional<std::int64_t> warehouseId;
  std::string productScope = "all";  // the warehouse id as text, or "all"
  std::optional<User> user;
  CartSummary summary;
  int itemCount = 0;                       // the sum of the cart's quantities
  std::optional<std::string> tableNumber;  // the cart's table
  std::optional<std::int64_t> customerId;  // the cart's customer, when it reads as a number
};
