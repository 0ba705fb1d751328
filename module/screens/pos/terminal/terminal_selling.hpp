#pragma once
// The selling logic of the till: how products enter the cart (a tap, a search, a scan, packs and
// variants, the sides that come with a main dish), the keyboard (shortcuts, the active line and the
// quantity typed for it, told apart from a scanner's digits by their speed), the automatic promotion kept
// on the cart, and the sale submission through the one checkout write path.
//
// The terminal screen owns one `TerminalSelling` and hands it a `TerminalSellingHost`: what only the
// screen knows (whether it is shown, its context for dialogs and notices, the payment panel, its focus
// nodes, the sale register). Everything runs on the UI thread; after every wait an operation checks that
// the terminal is still shown and stops quietly when it is not.
//
//   selling_ = std::make_unique<TerminalSelling>(TerminalSellingHost{.container = &container(), ...});
//   selling_->start();                                   // scans, cart listener
//   ui::Focus{.node = &shortcuts_, .onKey = [this](const ui::KeyEvent& e) { return selling_->handleKeyEvent(e); }}
//   ProductBrowser{.onProductTap = [this](const Product& p) { async::spawn(selling_->addToCart(p)); }}
//   PaymentModal{.onComplete = [this](PaymentSelection s) -> async::Task<void> { co_await selling_->completeOrder(s); }}

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "async/coordination.hpp"
#include "async/loop.hpp"
#include "async/stream.hpp"
#include "async/task.hpp"
#include "data/models/catalogue/category.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/pos/cart_item.hpp"
#include "data/models/fiscal/eis_offline_receipt.hpp"
#include "data/models/pos/cart_summary.hpp"
#include "data/models/pos/order.hpp"
#include "data/models/pos_session/pos_session.hpp"
#include "data/models/pos_session/register.hpp"
#include "providers/cart_provider.hpp"
#include "providers/modules/production_providers.hpp"
#include "screens/shared/product_packs.hpp"
#include "screens/pos/terminal/payment_selection.hpp"
#include "state/container.hpp"
#include "ui/ui.hpp"

// What can be made of a dish now (the restaurant's availability); only dishes it lists are limited.
struct DishAvailabilityEntry {
  double canMake = 0;
  std::string shortLabel = {};
};

// The till's reading of the restaurant's availability (`dishAvailabilityProvider`): the entry of a product
// it lists; none while it loads, after a failure, or for a product it does not list.
std::optional<DishAvailabilityEntry> tillDishAvailability(const state::AsyncValue<DishAvailabilityMap>& dishes,
                                                         std::int64_t productId);

// What the terminal screen gives its selling logic. Every callback is optional; an absent one answers the
// neutral value (not shown, no session, no register, nothing focused).
struct TerminalSellingHost {
  state::Container* container = nullptr;
  // The screen's context for dialogs, sheets and notices; null when the screen is gone.
  std::function<ui::BuildContext*()> context = {};
  std::function<bool()> shown = {};
  // Rebuilds the screen (its setState): the active line, quantity entry, scan notice or search changed.
  std::function<void()> rebuild = {};
  std::function<bool()> hasActiveSession = {};

  // The payment panel.
  std::function<bool()> paymentOpen = {};
  std::function<void()> openPayment = {};
  // Closes the payment panel after a sale.
  std::function<void()> closePayment = {};
  // Holds the current cart (F8).
  std::function<async::Task<void>()> holdCurrentCart = {};
  // The narrow layout's cart sheet.
  std::function<bool()> cartSheetOpen = {};
  std::function<void()> closeCartSheet = {};

  // Logical width of the window; shortcuts work from 480.
  std::function<double()> windowWidth = {};
  ui::FocusNode* shortcutFocusNode = nullptr;  // "POS terminal shortcuts"
  ui::FocusNode* searchFocusNode = nullptr;
  // The application's primary focus is an editable text (a dialog's or a panel's field).
  std::function<bool()> textEntryHasFocus = {};

  // The restaurant's dish availability of a product; none when it is not limited.
  std::function<std::optional<DishAvailabilityEntry>(std::int64_t productId)> dishAvailability = {};

  // The register the terminal sells on (its active register) and the warehouse it sells from.
  std::function<std::optional<Register>()> activeTerminalRegister = {};
  std::function<std::optional<Register>(std::int64_t registerId)> findRegisterById = {};
  std::function<std::optional<std::int64_t>()> warehouseId = {};
  // Opens the blocked-register dialog with its re-check action.
  std::function<async::Task<void>(Register)> showMraBlockedDialog = {};
  // The session sold in; absent: the current session's holder.
  std::function<std::optional<POSSession>()> currentSession = {};
  // The screen's own floating notice; absent: a snack bar on `context`.
  std::function<void(const std::string& message, bool isError)> showSnack = {};
  // Ends a saved sale in the screen's own way (after the cart is cleared and the stock figures lowered),
  // given the order and a credit sale's invoice note; the till's success notice and receipt are then left
  // out. Absent: "Order #<number> completed" (or the note) and the receipt as the design says.
  std::function<void(const Order& order, const std::optional<std::string>& invoiceNote)> saleCompleted = {};
  // Empties the search field and the search.
  std::function<void()> clearSearch = {};
  // A queued sale the server refused: a notice that stays, with the way to the sync issues. Absent: an
  // error notice through `showSnack`.
  std::function<void(const std::string& message)> saleRefused = {};
};

// The host's ties to the selling screen `view`: its providers, its context and shown state while it is
// there, and `rebuild` (the screen's setState), which does nothing once the screen is gone.
TerminalSellingHost screenSellingHost(const ui::StatefulView& view, state::Container& providers,
                                      std::function<void()> rebuild);

struct SaleFigures;

struct AddToCartOptions {
  std::optional<ProductPackSize> pack = {};  // forces a sell unit (a scanned pack barcode)
  bool askPack = true;                       // false: never the sell-unit picker
  bool offerSide = true;                     // false: no included-side sheet
};

// The scan notice, shown 2 seconds near the top of the selling screen.
struct BarcodeFlash {
  std::string text;
  bool isError = false;
};

class TerminalSelling {
 public:
  static constexpr async::Duration kSearchDelay = std::chrono::milliseconds(450);
  static constexpr async::Duration kAutoDiscountDelay = std::chrono::milliseconds(220);
  static constexpr async::Duration kBarcodeFlashFor = std::chrono::seconds(2);
  static constexpr async::Duration kSnackFor = std::chrono::seconds(2);
  static constexpr async::Duration kSigningPrepareLimit = std::chrono::seconds(8);
  static constexpr async::Duration kPostSaleDelay = std::chrono::milliseconds(80);
  static constexpr double kShortcutMinWidth = 480;
  static constexpr const char* kAutomaticPromotion = "automatic_promotion";
  // Scans and cart edits wait while the payment panel is open or a sale is being written.
  static constexpr const char* kPaymentOpenNotice = "Payment in progress: complete or close it before changing the cart";

  explicit TerminalSelling(TerminalSellingHost host);
  ~TerminalSelling();
  TerminalSelling(const TerminalSelling&) = delete;
  TerminalSelling& operator=(const TerminalSelling&) = delete;

  // Attaches to the barcode service and its scans, and follows the cart for the automatic promotion,
  // until `stop` (or destruction).
  void start();
  void stop();

  // ---- what the screen shows ----
  const std::optional<std::string>& activeCartLineId() const { return activeCartLineId_; }
  const std::string& quantityEntry() const { return quantityEntry_; }
  const std::string& searchQuery() const { return searchQuery_; }
  std::optional<std::int64_t> selectedCategoryId() const { return selectedCategoryId_; }
  const std::optional<BarcodeFlash>& barcodeFlash() const { return barcodeFlash_; }
  bool submitting() const { return submitting_; }
  const std::string& pendingQuantityDigits() const { return pendingQuantityDigits_; }

  // ---- adding items ----
  // True when a cart line was added or merged; a refusal shows its notice and answers false.
  async::Task<bool> addToCart(Product product, AddToCartOptions options = {});
  async::Task<std::optional<ProductVariant>> selectVariantIfNeeded(Product product);
  // Completes when the included-side sheet has closed (at once when there is nothing to offer).
  async::Task<void> offerIncludedSide(Product mainDish);
  void selectAddedCartLine(const CartItem& item);
  void onSearch(const std::string& text);
  void onCategoryTap(std::optional<std::int64_t> categoryId);

  // ---- keyboard, quantity entry, scans ----
  ui::KeyResult handleKeyEvent(const ui::KeyEvent& event);
  // True when it acted; values as `terminalQuantityKeyValue` gives them.
  bool handleQuantityKey(const std::string& value);
  // A blank id clears the selection.
  void selectCartLine(const std::string& lineId);
  bool moveActiveCartLine(int step);
  bool removeActiveCartLine();
  bool applyActiveCartQuantity(int requested, std::string text);
  void commitPendingQuantityDigits(bool forceApply = false);
  void cancelPendingQuantityDigits();
  // Drops the active line and the quantity entry (a hold, Escape).
  void clearActiveLine();
  std::optional<CartItem> activeCartItem(const CartState& cart) const;
  async::Task<void> onBarcodeDetected(std::string code);
  // Enter in a search field with text: a code (a product's barcode or SKU, or digits as long as a scan) is
  // added as a scan; other text adds the first card shown. Either way the search is emptied once an item
  // was found for it; with nothing found the code's notice says so.
  async::Task<void> submitSearch(std::string text, std::optional<Product> first);
  async::Task<void> openCameraScanner();
  void showBarcodeFlash(std::string message, bool isError);
  void focusProductSearch();
  void requestTerminalKeyboardFocus();
  bool enableTerminalKeyboardShortcuts() const;
  bool terminalTextEntryHasFocus() const;

  // ---- automatic promotions ----
  void scheduleAutomaticDiscountRefresh(const CartState* previous, const CartState& next);
  async::Task<void> refreshAutomaticDiscount(std::string signature);

  // ---- sale submission ----
  // The payment panel's completion: one submission at a time; an escaped failure becomes a notice.
  async::Task<void> completeOrder(PaymentSelection selection);
  async::Task<void> submitOrder(PaymentSelection selection);
  // Prepares the register's offline signing and warns once about a wrong device clock.
  void prepareEisSigning();
  // A floating 2-second notice, red for an error, green otherwise (nothing when the screen is gone).
  void showSnack(std::string message, bool isError);

 private:
  std::optional<Register> saleRegisterFor(std::int64_t registerId);
  async::Task<std::optional<Register>> mraBlockedRegister(std::int64_t registerId);
  async::Task<std::optional<std::string>> offlineFiscalLimitBlocker(std::optional<Register> reg);
  // Prepares the register's offline signing, waiting at most `limit`.
  static async::Task<bool> preparedWithin(std::int64_t registerId, async::Duration limit);
  async::Task<void> writeSale(const PaymentSelection& selection, const CartState& cart, const CartSummary& summary,
                              const std::vector<CartItem>& lines, const SaleFigures& figures,
                              const std::string& checkoutKey, const std::optional<EisOfflineReceipt>& deviceReceipt,
                              const std::optional<Register>& saleRegister, const POSSession& session,
                              std::optional<std::int64_t> warehouseId, std::optional<std::int64_t> customerId);
  // The payment panel closed, no active line, no quantity entry.
  void afterSaleReset();
  // A sale recorded on the device and queued: watched until a sync pass sends it or the server refuses it.
  struct QueuedSale {
    std::string checkoutKey;
    std::string number;
    double total = 0;
  };
  void queuePostSaleMaintenance(POSSession session, std::optional<std::int64_t> warehouseId);
  async::Task<void> postSaleMaintenance(POSSession session);
  // Tells the cashier of every watched sale the server refused, with its number, amount and reason; a
  // watched sale that is no longer waiting (sent) is let go.
  async::Task<void> reportRefusedSales();

  struct Impl;
  std::unique_ptr<Impl> impl_;

  bool shown() const { return host_.shown && host_.shown(); }
  // The screen's context while it is shown.
  ui::BuildContext* context() const { return host_.context ? host_.context() : nullptr; }
  state::Container& container() const { return *host_.container; }
  void redraw() {
    if (host_.rebuild) host_.rebuild();
  }
  bool paymentOpen() const { return host_.paymentOpen && host_.paymentOpen(); }
  double windowWidth() const;

  TerminalSellingHost host_;
  std::optional<std::string> activeCartLineId_;
  std::string quantityEntry_;
  std::string searchQuery_;
  std::optional<std::int64_t> selectedCategoryId_;
  std::optional<BarcodeFlash> barcodeFlash_;
  bool submitting_ = false;
  std::string pendingQuantityDigits_;
  std::optional<async::TimePoint> pendingQuantityStartedAt_;
  bool autoDiscountRefreshing_ = false;
  bool clockWarningShown_ = false;
  async::Lifetime lifetime_;
};

// ---- the rules, apart from the screen ----

// Equal for two carts exactly when they are the same cart for promotions (lines and customer).
std::string discountCartSignature(const CartState& cart);
// "0".."9", "backspace", "delete", "clear", "+", "-", or none.
std::optional<std::string> terminalQuantityKeyValue(ui::LogicalKey key, std::string_view character);
// The quiet interval after which typed digits are applied: the scanner's inter-key time-out + 30 ms,
// kept between 90 and 180 ms.
async::Duration quantityDigitsQuietInterval(int interKeyTimeoutMs);
// Whether digits that started at `startedAt` and are tested at `now` came from a scanner.
bool looksLikeScannerQuantityInput(std::string_view digits, std::optional<async::TimePoint> startedAt,
                                   async::TimePoint now, bool hidEnabled, int minLength, int interKeyTimeoutMs);
// The most sell units of the line that stock allows; none when the product is not limited.
std::optional<int> cartLineStockLimit(const CartItem& line);
