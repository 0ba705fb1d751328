#pragma once
// The till at "/pos/terminal". When it opens it finds the cashier's register and open cash session (or
// selects the register the session gate proposes), loads the register's products and the till's reference
// data in the background, and shows one of: the loading view, the no-registers view, the session gate, or
// the selling view (session bar, product browser and cart panel side by side from 1200 wide, else the
// browser with a cart bar and a cart sheet; the payment panel over either).
//
// The till holds all of the till's state; its parts get values and actions on every build. The selling
// logic (`TerminalSelling`) keeps the active line, the typed quantity, the search and the scan notice, and
// works on the till through the `TerminalSellingHost` the till gives it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "async/loop.hpp"
#include "async/stream.hpp"
#include "async/task.hpp"
#include "data/models/pos_session/register.hpp"
#include "data/models/tenant/store_location.hpp"
#include "data/models/auth/user.hpp"
#include "data/models/pos/cart_summary.hpp"
#include "data/models/pos_session/pos_session.hpp"
#include "screens/pos/terminal/payment_selection.hpp"
#include "screens/pos/terminal/terminal_selling.hpp"
#include "state/provider.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/focus.hpp"

// A warehouse as the till chooses among them: the business's list, read from the device's copy.
struct TerminalWarehouse {
  std::int64_t id = 0;
  bool isActive = true;
  bool isDefault = false;
  std::optional<std::int64_t> branch;  // from "branch" or "branch_id"
  std::string branchName;
  std::string branchCode;

  static TerminalWarehouse fromJson(const nlohmann::json& json);
};

// The business's warehouses as the device holds them; none when they cannot be read.
async::Task<std::vector<TerminalWarehouse>> readTerminalWarehouses();

namespace terminal_rules {

// The first active warehouse marked default, else the first active one.
std::optional<TerminalWarehouse> defaultWarehouse(const std::vector<TerminalWarehouse>& warehouses);
// The active warehouses of the register's branch (by id, else by name, else by code, compared trimmed and
// in lower case): the one marked default first, else the first.
std::optional<TerminalWarehouse> branchWarehouse(const Register& value, const std::vector<TerminalWarehouse>& warehouses);
// The register's own default warehouse, else its store's, else its branch's, else the business default.
std::optional<std::int64_t> effectiveWarehouseId(const std::optional<Register>& value,
                                                 const std::vector<StoreLocation>& stores,
                                                 const std::vector<TerminalWarehouse>& warehouses);
// The text of the warehouse id, or "all".
std::string productScope(std::optional<std::int64_t> warehouseId);

}  // namespace terminal_rules

// One build of the selling view, as its parts get it.
struct TerminalContext {
  bool isDark = false;
  bool wide = false;     // at least 1200 wide: product browser and cart side by side
  bool compact = false;  // under 480 wide
  bool isRestaurant = false;
  std::optional<POSSession> session;
  std::optional<Register> terminalRegister;
  std::optional<std::int64_t> warehouseId;
  std::optional<User> user;
  CartSummary summary;
  int itemCount = 0;
  std::optional<std::string> tableNumber;
  std::optional<std::int64_t> customerId;
};

class PosTerminalScreen final : public ui::ConsumerStatefulView {
 public:
  PosTerminalScreen();
  ~PosTerminalScreen() override;

  ui::Node build(ui::BuildContext& context) override;

  // ---- start-up, products and register ----
  async::Task<void> _boot();
  async::Task<void> _retryBoot();
  bool booting() const { return _booting; }
  const std::optional<std::string>& terminalProductsScope() const { return _terminalProductsScope; }
  bool _shouldLoadTerminalProducts(const std::string& scope, bool force = false);
  void _ensureTerminalProductsVisible(const std::optional<Register>& value);
  void _loadTerminalProductsForRegister(const std::optional<Register>& value, bool force = false);
  void _reloadTerminalProducts();
  std::optional<Register> _findRegisterById(std::int64_t id);
  std::optional<Register> _activeTerminalRegister();
  std::optional<std::int64_t> _effectiveWarehouseIdForRegister(const std::optional<Register>& value);
  std::string _terminalProductScope(const std::optional<Register>& value);
  bool _hasActiveSession();

  // ---- session actions and held carts ----
  async::Task<void> _openSession(std::int64_t registerId, double openingCash, std::string notes = "");
  async::Task<void> _closeSession();
  async::Task<bool> _holdCurrentCart(bool closePaymentOnSuccess = false);
  void _openPayment();
  void _closePayment();
  void _openTablePicker();
  void _announceRecoveredCart(int count);
  void _announceRecordedCheckout(const std::optional<std::string>& orderNumber);
  // The till's floating two-second notice: red for an error, green otherwise.
  void _showSnack(const std::string& message, bool isError);

  bool paymentOpen() const { return _paymentOpen; }
  bool cartSheetOpen() const { return _cartSheetOpen; }
  TerminalSelling* selling() const { return selling_.get(); }

 protected:
  void initState() override;
  void dispose() override;

 private:
  void _warmPosReferenceData();
  async::Task<void> warmReferenceData();
  async::Task<void> _ensurePosReferenceDataLoaded();
  async::Task<void> loadWarehousesTask();
  TerminalSellingHost sellingHost();
  bool textEntryHasFocus();

  ui::Node loadingView(const std::string& caption);
  ui::Node sellingView(ui::BuildContext& context, const TerminalContext& till);
  ui::Node splitLayout(const TerminalContext& till);
  ui::Node mobileLayout(const TerminalContext& till);
  ui::Node productBrowser(const TerminalContext& till, double bottomInset);
  ui::Node cartPanel(const TerminalContext& till, bool keyboardHints);
  ui::Node sessionBar(const TerminalContext& till);
  ui::Node blockBanner(const TerminalContext& till);
  void leaveTill();
  void goTo(const std::string& path, bool push);

  ui::TextController _searchController;
  ui::FocusNode _searchFocusNode{"POS terminal search"};
  int searchFocusListener_ = -1;  // the cart's quantity strip says where digits go
  ui::FocusScopeNode _shortcutFocusNode{"POS terminal shortcuts"};
  std::string _sortBy = "name";
  bool _cartSheetOpen = false;
  bool _paymentOpen = false;

  bool _bootStarted = false;
  bool _booting = true;
  std::optional<std::string> _terminalProductsScope;
  std::optional<std::string> _pendingTerminalProductsScope;
  bool _warmingReferenceData = false;
  std::vector<TerminalWarehouse> warehouses_;
  std::unique_ptr<TerminalSelling> selling_;

  async::Subscription _connectionSubscription;
  async::Subscription _manualOfflineSubscription;
  std::vector<state::ProviderSubscription> listeners_;
  // Holds and closes ignore a second press while one runs.
  bool holding_ = false;
  bool closing_ = false;
};
