/*
 * Turns the price of a sale into a confirmed payment: free functions hold the rules for methods,
 * fees, totals and limits, and a view draws them and drives them from taps and keys. Pad input,
 * the delivery fee, the deposit switch and relief supply change the view's fields, and the amounts
 * are worked out afresh from those fields whenever needed. Submitting checks the limits, then the
 * tendered amount, then the fiscal details, and then hands a PaymentSelection to onConfirm. Split
 * and hold are separate routes that leave through onConfirm and onHold. Work that resumes after a
 * suspension tests the view's lifetime before touching it.
 */
#include "screens/pos/terminal/payment_modal.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "core/utils/cash_count.hpp"
#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/tones.hpp"
#include "data/models/tenant/payment_method_utils.hpp"
#include "providers/current_session_provider.hpp"
#include "providers/registers_provider.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/pos/terminal/fiscal_buyer_details.hpp"
#include "screens/shared/split_payment_dialog.hpp"
#include "ui/animation.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/scrollbar.hpp"

using namespace std::chrono_literals;

namespace {
// The height from which a phone's panel keeps its keys out of the scrolling part: the header, the amounts,
// the keys and the actions, with room left for the fee and the methods.
constexpr double kFixedPadPanelHeight = 600;
}  // namespace

// ---- the rules ----

PaymentMethodConfig builtInCashMethod() {
  // With no id, this method is keyed by its type, so paymentMethodKey gives "cash". For the same
  // reason completeWith leaves selection.method empty for it and passes just the type and the
  // name.
  PaymentMethodConfig cash;
  cash.id = std::nullopt;
  cash.name = "Cash";
  cash.methodType = "cash";
  cash.methodTypeDisplay = "Cash";
  cash.color = "#16A34A";
  cash.displayOrder = 0;
  cash.isDefault = true;
  cash.isActive = true;
  cash.useAtTill = true;
  cash.useOnline = true;
  cash.requiresReference = false;
  cash.referenceLabel = "Reference";
  cash.surchargeType = "none";
  cash.surchargeValue = 0;
  cash.surchargeLabel = "Processing fee";
  cash.cashRoundingEnabled = false;
  cash.cashRoundingTo = 0.5;
  cash.tipsEnabled = false;
  cash.tipAllowsCustom = true;
  cash.createdAt = currentTimestamp();
  cash.updatedAt = cash.createdAt;
  return cash;
}

// The result is never empty, and defaultPaymentMethod relies on that. Callers get copies, so the
// list stays valid when the provider's own list changes.
std::vector<PaymentMethodConfig> tillPaymentMethods(const std::vector<PaymentMethodConfig>& configured) {
  std::vector<PaymentMethodConfig> methods;
  for (const auto& method : configured) {
    if (method.isActive && method.useAtTill) methods.push_back(method);
  }
  // A stable sort keeps methods with the same displayOrder in the order they were configured:
  // orders 2, 1, 1 for A, B, C give B, C, A. The cards therefore do not swap places between
  // rebuilds.
  std::stable_sort(methods.begin(), methods.end(),
                   [](const PaymentMethodConfig& a, const PaymentMethodConfig& b) { return a.displayOrder < b.displayOrder; });
  // This also covers a list that has methods, none of which is both active and meant for the till.
  if (methods.empty()) methods.push_back(builtInCashMethod());
  return methods;
}

// The selection is remembered by this key rather than by a copy or a position, so it survives a
// reload or a new order of the list. Methods without an id are told apart by their type alone.
std::string paymentMethodKey(const PaymentMethodConfig& method) {
  return method.id ? std::to_string(*method.id) : method.methodType;
}

// The list must not be empty, since front() on an empty vector is undefined. The result refers
// into the list, so the list has to outlive it. With several defaults the first one wins.
const PaymentMethodConfig& defaultPaymentMethod(const std::vector<PaymentMethodConfig>& methods) {
  for (const auto& method : methods) {
    if (method.isDefault) return method;
  }
  return methods.front();
}

// Gives the new text after one pad press and changes nothing but its own copy. From "12", "5"
// gives "125", "." gives "12.", "back" gives "1" and "C" gives "". A value it does not know, the
// empty one included, returns the text as it was; paymentKeyValue uses that for grouping
// separators.
std::string applyPadValue(std::string text, std::string_view raw) {
  const std::string value = lowerText(trimText(raw));
  if (value == "c" || value == "clear") return "";
  if (value == "back" || value == "backspace" || value == "delete" || value == "del" || raw == "⌫" || raw == "-") {
    // One byte is one character here as long as the text holds just ASCII digits and a point,
    // which is all this function adds.
    if (!text.empty()) text.pop_back();
    return text;
  }
  if (value == ".") {
    // A second point is ignored, so the text keeps to a form that reads as one number.
    if (text.find('.') == std::string::npos) text += '.';
    return text;
  }
  if (value.size() == 1 && value[0] >= '0' && value[0] <= '9') {
    // A lone zero is replaced rather than extended: "0" then "5" gives "5". "0." then "5" still
    // gives "0.5", because the text is no longer just "0".
    if (text == "0") return value;
    return text + value;
  }
  return text;
}

// Returns the message to show, or nothing when the text is acceptable. Blank text is accepted and
// means no fee.
std::optional<std::string> validateDeliveryFee(std::string_view raw) {
  const std::string_view text = trimView(raw);
  if (text.empty()) return std::nullopt;
  // A leading sign is refused before parsing, so "+5" fails just as "-5" does and the parsed value
  // needs no test for being negative.
  const bool signed_ = text.front() == '-' || text.front() == '+';
  const auto fee = signed_ ? std::nullopt : parseTypedNumber(text, NumberConvention::current());
  // The upper bound is exclusive: 99999999.99 passes and 100000000 is refused. A fee such as 2.505
  // fails on its three decimals.
  if (!fee || fee->decimals > 2 || fee->value >= 1e8) return "Enter a non-negative amount with up to 2 decimal places";
  return std::nullopt;
}

// Relief supply takes the tax off the goods but leaves the delivery fee whole. With total 115, tax
// 15 and fee 10 the sale is 110 under relief and 125 without it. The floor at zero applies before
// the fee is added, so a tax larger than the total cannot eat into the fee.
double PaymentAmounts::saleTotal() const {
  const double base = reliefSupply ? std::max(0.0, total - tax) : total;
  return base + deliveryFee;
}

// The smaller of the balance and the sale, fee included. For a sale of 125, a balance of 200 uses
// 125 and a balance of 50 uses 50, so the deposit is not drawn beyond what is owed.
double PaymentAmounts::depositUsed() const {
  if (!useDeposit) return 0;
  const double sale = saleTotal();
  return depositBalance >= sale ? sale : depositBalance;
}

// What is left for the chosen method: a sale of 125 with 50 from the deposit leaves 75.
double PaymentAmounts::effectiveTotal() const { return std::max(0.0, saleTotal() - depositUsed()); }

// Both limits are inclusive, so an amount equal to the minimum or the maximum passes, and an unset
// limit is skipped. The submit path passes the effective total, which means the delivery fee and a
// used deposit count towards the limit.
std::optional<std::string> paymentLimitProblem(const PaymentMethodConfig& method, double amountDue) {
  if (method.minimumAmount && amountDue < *method.minimumAmount)
    return method.name + " minimum amount is " + PriceFormatter::format(*method.minimumAmount);
  if (method.maximumAmount && amountDue > *method.maximumAmount)
    return method.name + " maximum amount is " + PriceFormatter::format(*method.maximumAmount);
  return std::nullopt;
}

std::optional<std::string> paymentAmountProblem(const PaymentMethodConfig& method, double effectiveTotal, double tendered) {
  // A method without tender entry has no typed amount to compare, so it passes here whatever the
  // pad text holds.
  if (!PaymentMethodUtils::requiresTenderEntry(method)) return std::nullopt;
  // Whole cents on both sides: 0.10 + 0.20 tendered pays 0.30.
  const std::int64_t due = moneyCents(effectiveTotal);
  const std::int64_t given = moneyCents(tendered);
  // Cash may exceed the due, because the surplus becomes change; other methods have to match to
  // the cent. With 12.50 due, 20.00 is accepted in cash and refused for the others.
  if (PaymentMethodUtils::isCash(method.methodType)) {
    if (given < due) return "Cash tendered is less than total";
    return std::nullopt;
  }
  if (given != due) return "Payment amount must match the total due";
  return std::nullopt;
}

namespace {

using tones::kDeepGreen;
using tones::kDeepAmber;
using tones::kDeepRed;
using tones::kWhite;

std::string money(double amount) { return PriceFormatter::format(amount); }

// Written with a "." point and no grouping, whatever the business's number format, because
// tendered() reads this text back with the plain convention: 1234.5 becomes "1234.50".
std::string twoDecimals(double amount) { return fmt::format("{:.2f}", roundMoney(amount)); }

bool isCreditMethod(const PaymentMethodConfig& method) { return PaymentMethodUtils::isCredit(method.methodType); }
bool isCashMethod(const PaymentMethodConfig& method) { return PaymentMethodUtils::isCash(method.methodType); }

std::string methodHint(const PaymentMethodConfig& method) {
  if (isCreditMethod(method)) return "Creates a customer invoice and records the balance as receivable";
  if (PaymentMethodUtils::isManualMobileMoney(method))
    return "Confirm payment outside POS, then enter the amount and optional reference";
  if (isCashMethod(method)) return "Enter cash received; change is calculated";
  return "Confirm payment outside POS, then record the amount";
}

// The space bar types an ordinary space, while a number format may group with a no-break or narrow
// no-break space. Treating the three as one lets the typed space count as that separator.
bool isBlankSeparator(std::string_view text) { return text == " " || text == "\u00a0" || text == "\u202f"; }

// The pad value of a key, or none. The business's grouping separator is taken and changes nothing (""), so
// "10,000" typed where "," groups thousands is ten thousand; the decimal separator, and "." or "," where it
// groups nothing (a keypad's point), is the pad's point.
std::optional<std::string> paymentKeyValue(const ui::KeyEvent& event, const NumberConvention& convention) {
  using namespace ui;
  if (event.key == keys::backspace || event.key == keys::deleteKey) return "backspace";
  std::string typed = event.character;
  // Some events carry no character, so the key itself stands in. The bound of 0x80 keeps it to
  // ASCII, where one char holds the whole character.
  if (typed.empty() && event.key.isCharacter() && event.key.id < 0x80) typed = std::string(1, char(event.key.id));
  // This test has to come before the one for the point. Where "." groups thousands, "." ends here
  // and changes nothing, while "," goes on to become the point; the other way round, "1.000" would
  // be read as one.
  if (!typed.empty() && (typed == convention.grouping || (isBlankSeparator(typed) && isBlankSeparator(convention.grouping)))) {
    return std::string();
  }
  if (typed == "." || typed == "," || typed == convention.decimal) return ".";
  if (event.key == LogicalKey::character('c')) return "C";
  if (event.key.isCharacter() && event.key.id >= '0' && event.key.id <= '9') return std::string(1, char(event.key.id));
  // Catches a digit whose key is not itself a digit key but whose typed character is one.
  if (event.character.size() == 1 && event.character[0] >= '0' && event.character[0] <= '9') return event.character;
  return std::nullopt;
}

// Holds the state of one open modal. The selected key, the tendered text, the text controllers and
// the switches are the inputs; totals are derived from them rather than stored. A change that
// moves the due also calls resetTendered, because an amount prefilled for the old due would no
// longer match.
class PaymentModalView final : public ui::ConsumerStatefulViewOf<PaymentModal> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override {
    // "0" is also the mark of an untouched pad: ensurePaymentMethodsLoaded prefills an amount only
    // while this text is still there.
    tenderedText_ = "0";
    entrance_.start(220ms);
    // Focus, the provider reads and the balance wait for the loop, so they run after initState has
    // returned. The view may be gone by then, hence the lifetime test before anything touches it.
    async::Loop::current().post([alive = lifetime(), this] {
      if (!alive) return;
      requestKeyboardFocus();
      ensurePaymentMethodsLoaded();
      loadDepositBalance();
    });
  }
  // The ticker's callback calls setState on this view, so it has to stop when the view goes.
  void dispose() override { entrance_.stop(); }

 private:
  // ---- derived values ----
  std::vector<PaymentMethodConfig> methods() { return tillPaymentMethods(watch(paymentMethodsListProvider)); }

  // Returns a reference into the given list, so callers keep the list in a local for as long as
  // they use the method. When the remembered key is no longer in the list, for instance after a
  // method was switched off, the default takes its place without the stored key being changed.
  const PaymentMethodConfig& selectedOf(const std::vector<PaymentMethodConfig>& list) const {
    const PaymentMethodConfig& fallback = defaultPaymentMethod(list);
    const std::string key = selectedMethodKey_.value_or(paymentMethodKey(fallback));
    for (const auto& method : list) {
      if (paymentMethodKey(method) == key) return method;
    }
    return fallback;
  }

  // Built anew on each call, so nothing can go stale between a field change and the next read. A
  // fee that does not parse counts as 0 here; the error beside the field is what stops the
  // payment.
  PaymentAmounts amounts() const {
    return PaymentAmounts{.total = props().total,
                          .tax = props().tax,
                          .deliveryFee = readTypedNumber(deliveryFee_.text()).value_or(0),
                          .reliefSupply = isReliefSupply_,
                          .useDeposit = useDeposit_,
                          .depositBalance = depositBalance_};
  }
  double effectiveTotal() const { return amounts().effectiveTotal(); }
  // The pad writes the tendered amount with a "." point and no grouping.
  double tendered() const { return readTypedNumber(tenderedText_, NumberConvention::plain()).value_or(0); }

  // Cash starts at "0" so that the cashier enters what was handed over. The other methods start at
  // the due, which is the amount they must match, so they can be completed without typing.
  std::string initialTenderedInput(const PaymentMethodConfig& method) const {
    return isCashMethod(method) ? std::string("0") : twoDecimals(effectiveTotal());
  }

  // Looks in the registers list first, then in the device's cached copy, and gives nothing without
  // an open session. It returns a copy, which completeWith can keep across its suspension.
  std::optional<Register> activeRegister() {
    const auto& session = watch(currentSessionProvider).session;
    if (!session) return std::nullopt;
    for (const Register& candidate : watch(registersProvider).registers) {
      if (candidate.id && *candidate.id == session->registerId) return candidate;
    }
    // The session's own register from the device when the list does not hold it: never another one.
    if (const auto* cached = watch(cachedRegisterProvider(session->registerId)).valueOrNull()) return *cached;
    return std::nullopt;
  }

  // Either the register's own flag or the business-wide setting is enough. The result decides
  // whether a split is offered; the buyer's fields depend on isFiscalRegister instead.
  bool fiscalMode(const std::optional<Register>& active) {
    if (active && active->mraEisEnabled) return true;
    return watch(isMraEisIntegrationEnabledProvider);
  }

  // ---- actions ----
  void requestKeyboardFocus() {
    // Asking again while a field inside the modal has the focus would pull the cursor out of it in
    // the middle of typing.
    if (focus_.hasFocus()) return;  // the node itself or a field inside the modal
    focus_.requestFocus();
  }

  // The temporary list lives until the end of this full expression, so the reference from
  // selectedOf is still valid inside initialTenderedInput. Keeping that reference in a local on a
  // line of its own would leave it dangling.
  void resetTendered() { tenderedText_ = initialTenderedInput(selectedOf(methods())); }

  void ensurePaymentMethodsLoaded() {
    const std::vector<PaymentMethodConfig>& configured = read(paymentMethodsListProvider);
    auto done = [this]() {
      // The methods may arrive after the cashier has begun. A picked method or a typed amount is
      // then left alone. Otherwise a non-cash default with 25 due turns "0" into "25.00", while a
      // cash default stays at "0" and causes no rebuild.
      if (selectedMethodKey_ || tenderedText_ != "0") return;
      const auto list = tillPaymentMethods(read(paymentMethodsListProvider));
      const std::string first = initialTenderedInput(defaultPaymentMethod(list));
      if (first != tenderedText_) setState([&] { tenderedText_ = first; });
    };
    // With methods already at hand the prefill is done at once and nothing is fetched.
    if (!configured.empty()) {
      done();
      return;
    }
    TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
    ui::spawnFor(*this, config.getPaymentMethods(true), [done](const std::vector<PaymentMethodConfig>&) { done(); });
  }

  void loadDepositBalance() {
    const auto customer = props().customerId;
    const auto reader = props().depositBalance;
    // Without a customer or a reader the balance stays 0, and body then leaves the deposit switch
    // out.
    if (!customer || !reader) return;
    ui::spawnFor(*this, safeBalance(reader, *customer), [this](double balance) {
      if (balance > 0) setState([&] { depositBalance_ = balance; });
    });
  }

  // A static coroutine that takes its arguments by value: its frame owns the reader and the id
  // while it waits, and it needs nothing from the view.
  static async::Task<double> safeBalance(DepositBalanceReader reader, std::int64_t customer) {
    try {
      co_return co_await reader(customer);
    } catch (...) {
      co_return 0.0;  // offline or refused: no deposit is offered
    }
  }

  // The reference and the typed amount belong to the method being left, so both are dropped.
  // Moving from cash with "50" typed to a non-cash method with 42 due shows "42.00".
  void selectMethod(const PaymentMethodConfig& method) {
    setState([&] {
      selectedMethodKey_ = paymentMethodKey(method);
      reference_.clear();
      tenderedText_ = initialTenderedInput(method);
    });
    requestKeyboardFocus();
  }

  void numpadTap(std::string_view value) {
    setState([&] { tenderedText_ = applyPadValue(tenderedText_, value); });
  }

  // Escape is dealt with before the focus test, so it also closes the modal from inside a text
  // field. While a sale is processing it is still reported as handled, but does nothing.
  ui::KeyResult handleKey(const ui::KeyEvent& event) {
    using namespace ui;
    if (event.kind != KeyEventKind::down) return KeyResult::ignored;
    if (event.key == keys::escape) {
      if (!props().isProcessing && props().onCancel) props().onCancel();
      return KeyResult::handled;
    }
    // Past this point the modal's own node must hold the focus, not a field within it. Otherwise
    // digits meant for the delivery fee would also go to the pad, and Enter in a field would
    // complete the sale.
    if (!focus_.hasPrimaryFocus()) return KeyResult::ignored;
    if (event.key == keys::f8) {
      holdFromPayment();
      return KeyResult::handled;
    }
    if (event.key == keys::enter || event.key == keys::numpadEnter) {
      submit();
      return KeyResult::handled;
    }
    const auto list = methods();
    const PaymentMethodConfig& method = selectedOf(list);
    if (!PaymentMethodUtils::requiresTenderEntry(method)) return KeyResult::ignored;
    // The key is read by the business's number format, but applyPadValue stores a plain point. A
    // grouping key comes back as "", which leaves the amount as it is and still counts as handled.
    const auto value = paymentKeyValue(event, NumberConvention::current());
    if (!value) return KeyResult::ignored;
    numpadTap(*value);
    return KeyResult::handled;
  }

  void snack(const std::string& message) { ui::showSnackBar(context(), ui::SnackBar{.message = message, .duration = 4s}); }

  void submit() {
    // Enter reaches this method without going through the button, so the conditions that disable
    // the button are tested here again. The two sets need to stay in step.
    if (validatingFiscal_ || props().isProcessing || deliveryFeeError_) return;
    const auto list = methods();
    // A copy, because the list it comes from ends with this method while the coroutine started
    // below may go on.
    const PaymentMethodConfig method = selectedOf(list);
    const double due = effectiveTotal();
    if (const auto limit = paymentLimitProblem(method, due)) {
      snack(*limit);
      return;
    }
    if (const auto problem = paymentAmountProblem(method, due, tendered())) {
      snack(*problem);
      return;
    }
    ui::spawnFor(*this, completeWith(method), [](bool) {});
  }

  // The coroutine takes the method by value so that its frame owns it across the wait. Returns
  // false when the fiscal details are refused or the view has gone, and true once the selection
  // has been built and handed on.
  async::Task<bool> completeWith(PaymentMethodConfig method) {
    const auto alive = lifetime();
    const std::optional<Register> active = activeRegister();
    // The entries are copied before the wait, so the checks work on one fixed set of texts even if
    // the fields are edited meanwhile.
    FiscalBuyerEntries entries{.isB2b = isB2b_,
                               .isReliefSupply = isReliefSupply_,
                               .buyerTin = buyerTin_.text(),
                               .buyerName = buyerName_.text(),
                               .buyerAuthorizationCode = buyerCode_.text(),
                               .vat5ProjectNumber = vat5Project_.text(),
                               .vat5Certificate = vat5Certificate_.text(),
                               .vat5Quantity = vat5Quantity_.text()};
    // The checks capture the notifier's address and not this view, so running them reads none of
    // the view's state.
    RegistersNotifier* holder = &read(registersProvider.notifier());
    FiscalChecks checks{
        .tinAuthorizationRequirement = [holder](std::int64_t id, std::string tin) {
          return holder->checkRegisterMraEisTinAuthorizationRequirement(id, std::move(tin));
        },
        .authorizationCode = [holder](std::int64_t id, std::string code) {
          return holder->validateRegisterMraEisAuthorizationCode(id, std::move(code));
        },
        .vat5 = [holder](std::int64_t id, std::string project, std::string certificate, double quantity) {
          return holder->validateRegisterMraEisVat5(id, std::move(project), std::move(certificate), quantity);
        }};
    // While this flag is set, submit, split and hold all return early and the buttons show as
    // busy. The lifetime is tested on each call, because the modal can close while a check is
    // under way.
    auto onValidating = [alive, this](bool on) {
      if (alive) setState([&] { validatingFiscal_ = on; });
    };
    const FiscalMetadataResult fiscal = co_await buildFiscalMetadata(active, entries, checks, onValidating);
    // The lifetime comes first: the snack bar and the props below both belong to the view.
    if (!alive) co_return false;
    // No metadata means the fiscal details were refused. The message is shown and the modal stays
    // open with its entries intact.
    if (!fiscal.metadata) {
      snack(fiscal.message);
      co_return false;
    }
    // Taken as a copy because the callback may close the modal. It is called last, and nothing of
    // the view is used after it.
    const auto onConfirm = props().onConfirm;
    PaymentSelection selection;
    selection.method = method.id ? std::optional<PaymentMethodConfig>(method) : std::nullopt;
    selection.methodType = method.methodType;
    selection.methodName = method.name;
    // A credit sale becomes an invoice, so it is recorded with nothing tendered.
    selection.amountTendered = isCreditMethod(method) ? 0 : tendered();
    selection.reference = trimText(reference_.text());
    selection.deliveryFee = amounts().deliveryFee;
    // Writing the metadata out as text and reading it back gives a plain nlohmann::json that
    // shares nothing with the fiscal result.
    selection.fiscalMetadata = nlohmann::json::parse(fiscal.metadata->dump());
    selection.depositUsed = amounts().depositUsed();
    if (onConfirm) onConfirm(std::move(selection));
    co_return true;
  }

  // The selection built by runSplit carries neither fiscal metadata nor a used deposit, so a split
  // is not offered where one of these applies. It also needs two methods to divide between and
  // something left to pay.
  bool showsSplit(const std::vector<PaymentMethodConfig>& list, bool fiscal) const {
    return splitPaymentMethods(list).size() >= 2 && !fiscal && !useDeposit_ && effectiveTotal() > 0;
  }

  void submitSplit() {
    if (props().isProcessing || holding_ || validatingFiscal_ || deliveryFeeError_) return;
    ui::spawnFor(*this, runSplit(splitPaymentMethods(methods())), [](bool) {});
  }

  // The due and the fee are taken before the dialog opens, so the confirmed figures are the ones
  // the dialog was given. Passing whole cents turned back into an amount removes floating-point
  // residue: 0.10 + 0.20 goes in as 30 cents, that is 0.30.
  async::Task<bool> runSplit(std::vector<PaymentMethodConfig> offered) {
    const auto alive = lifetime();
    const std::int64_t cents = moneyCents(effectiveTotal());
    const double deliveryFee = amounts().deliveryFee;
    const auto onConfirm = props().onConfirm;
    const std::optional<nlohmann::json> tenders =
        co_await showSplitPaymentDialog(context(), std::move(offered), static_cast<double>(cents) / 100.0);
    // No tenders means the dialog ended without a result, and the modal stays as it was.
    if (!tenders || !alive) co_return false;
    PaymentSelection selection;
    selection.method = std::nullopt;
    selection.methodType = "split";
    std::string name;
    for (const auto& tender : *tenders) {
      // The name lists the tenders in order, for example "Cash 20.00 + Bank 10.00". Both members
      // must be strings when present, since value() throws on another type; a missing one adds an
      // empty string.
      if (!name.empty()) name += " + ";
      name += tender.value("method_name", std::string()) + " " + tender.value("amount", std::string());
    }
    selection.methodName = name;
    // The whole due counts as tendered, so a split leaves no change; the separate parts travel in
    // splitTenders.
    selection.amountTendered = static_cast<double>(cents) / 100.0;
    selection.reference = "";
    selection.deliveryFee = deliveryFee;
    selection.splitTenders = *tenders;
    if (onConfirm) onConfirm(std::move(selection));
    co_return true;
  }

  void holdFromPayment() {
    if (holding_ || validatingFiscal_ || props().isProcessing || !props().onHold) return;
    // The flag is set before the task starts, so a second F8 or tap is turned away by the guard
    // above.
    setState([&] { holding_ = true; });
    ui::spawnFor(*this, runHold(), [](bool) {});
  }

  // The exception is put aside instead of leaving at once, so success, refusal and failure all
  // pass through the same reset. Without that a failed hold would leave holding_ set and block
  // every later hold and split.
  async::Task<bool> runHold() {
    const auto alive = lifetime();
    const auto onHold = props().onHold;
    bool held = false;
    std::exception_ptr failure;
    try {
      held = co_await onHold();
    } catch (...) {
      failure = std::current_exception();
    }
    // A successful hold may have closed the modal, so the view is touched only if it is still
    // alive. If the order was not held, the keys go back to the modal.
    if (alive) {
      if (!held) requestKeyboardFocus();
      setState([&] { holding_ = false; });
    }
    // Rethrown after the reset, so the failure still reaches whoever runs the task.
    if (failure) std::rethrow_exception(failure);
    co_return held;
  }

  // ---- pieces ----
  ui::Node header(const ui::Theme& theme);
  // With `pad` set, the keys go at the end of the scrolling part, provided the method takes a
  // tendered amount; build leaves it off where the keys have a place of their own.
  ui::Node body(ui::BuildContext& context, const std::vector<PaymentMethodConfig>& list, const PaymentMethodConfig& method,
                const std::optional<Register>& active, bool pad, bool compactFields);
  ui::Node methodGrid(const ui::Theme& theme, const std::vector<PaymentMethodConfig>& list, const PaymentMethodConfig& selected);
  // Due, tendered and change (or what remains) for the chosen method.
  struct Outcome {
    double due = 0;
    double given = 0;
    std::string label;
    double amount = 0;
    ui::Color color = kDeepGreen;
  };
  Outcome outcome(const PaymentMethodConfig& method);
  // The three amounts in one row, above the panel's scrolling part.
  ui::Node tenderAmounts(const ui::Theme& theme, const PaymentMethodConfig& method);
  // The keys, with the amounts above them when `withAmounts`.
  ui::Node numPad(const ui::Theme& theme, const PaymentMethodConfig& method, bool withAmounts);
  ui::Node actionBar(const std::vector<PaymentMethodConfig>& list, const PaymentMethodConfig& method, bool fiscal, bool wideWindow);

  // Empty until the cashier picks a method; until then selectedOf uses the default of the current
  // list.
  std::optional<std::string> selectedMethodKey_;
  // Kept as the text typed, not as a number, so that half-finished input such as "12." survives.
  // It has a plain "." and no grouping, whatever the business's format.
  std::string tenderedText_;
  ui::TextController reference_;
  ui::ScrollController bodyScroll_;
  ui::TextController deliveryFee_;
  ui::TextController buyerTin_, buyerName_, buyerCode_, vat5Project_, vat5Certificate_, vat5Quantity_;
  ui::FocusNode focus_{"POS payment modal"};
  bool isB2b_ = false;
  bool isReliefSupply_ = false;
  bool validatingFiscal_ = false;
  bool holding_ = false;
  // Set while the fee text is unacceptable; it blocks both completing and splitting.
  std::optional<std::string> deliveryFeeError_;
  double depositBalance_ = 0;
  bool useDeposit_ = false;
  // Progress of the entrance after easing, from 0 to 1. It drives the backdrop's opacity and the
  // panel's slide.
  double appear_ = 0;
  ui::Ticker entrance_{[this](double progress) {
    const double next = ui::applyCurve(ui::Curve::easeOut, progress);
    // Rebuilds only when the eased value has moved.
    if (next != appear_) setState([&] { appear_ = next; });
  }};
};

ui::Node PaymentModalView::header(const ui::Theme& theme) {
  using namespace ui;
  const auto onCancel = props().onCancel;
  return Row{.gap = 10,
             .children = {Icon{.name = "payments", .size = 22, .color = theme.colors.primary},
                          Text{.text = "Payment", .style = {.size = 18, .weight = 700}},
                          Box{.padding = EdgeInsets::symmetric(10, 4), .color = theme.colors.primary.withOpacity(0.12),
                              .radius = BorderRadius::all(999),
                              .child = Text{.key = "payment-due", .text = "Due: " + money(effectiveTotal()),
                                            .style = {.size = 13, .weight = 700, .color = theme.colors.primary}}},
                          Spacer{},
                          IconButton{.key = "payment-close", .icon = "close",
                                     .onPressed = [onCancel] { if (onCancel) onCancel(); },
                                     .enabled = !props().isProcessing, .tooltip = "Close (Esc)"}}};
}

ui::Node PaymentModalView::methodGrid(const ui::Theme& theme, const std::vector<PaymentMethodConfig>& list,
                                      const PaymentMethodConfig& selected) {
  using namespace ui;
  Nodes rows;
  const std::string selectedKey = paymentMethodKey(selected);
  // An unselected card keeps an edge that shows on the dark panel too.
  const Color cardEdge = props().isDark || theme.isDark() ? Color::rgb(0x64748B) : theme.dividerColor;
  // Two cards to a row: five methods give rows of 2, 2 and 1.
  for (std::size_t at = 0; at < list.size(); at += 2) {
    Nodes cells;
    for (std::size_t i = at; i < std::min(at + 2, list.size()); ++i) {
      const PaymentMethodConfig& method = list[i];
      const bool isSelected = paymentMethodKey(method) == selectedKey;
      std::string second = method.providerDisplay.value_or("");
      // The second line prefers the provider, then the type's display name, then the label built
      // in for the type. A provider made of blanks counts as missing.
      if (trimText(second).empty()) second = method.methodTypeDisplay.value_or(PaymentMethodUtils::label(method.methodType));
      Nodes text{Text{.text = method.name, .style = {.size = 14, .weight = 600}, .maxLines = 1}};
      // A method named after its type ("Cash", type "Cash") is named once.
      if (!trimText(second).empty() && lowerText(trimText(second)) != lowerText(trimText(method.name)))
        text.push_back(Text{.text = second, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .maxLines = 1});
      // The tap comes after build has returned and its list has gone, so the handler needs its own
      // copy; capturing `method` by reference would dangle.
      const PaymentMethodConfig copy = method;
      cells.push_back(Expanded{.child = Tappable{
                                   .key = "payment-method-" + paymentMethodKey(method),
                                   .onTap = [this, copy] { selectMethod(copy); },
                                   .label = method.name,
                                   .radius = BorderRadius::all(12),
                                   .child = AnimatedBox{
                                       .duration = 130ms,
                                       .color = isSelected ? theme.colors.primary.withOpacity(0.10) : theme.colors.surface,
                                       .radius = BorderRadius::all(12),
                                       .child = Box{.padding = EdgeInsets::all(12),
                                                    .border = Border{.color = isSelected ? theme.colors.primary : cardEdge,
                                                                     .width = isSelected ? 2.0 : 1.0},
                                                    .radius = BorderRadius::all(12),
                                                    .child = Row{.gap = 10,
                                                                 .children = {Icon{.name = PaymentMethodUtils::icon(method.methodType, method.provider),
                                                                                   .size = 22,
                                                                                   .color = isSelected ? theme.colors.primary : theme.iconColor},
                                                                              Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                                                       .children = std::move(text)}}}}}}}});
    }
    // An empty cell fills the other half, so the last card of an odd list keeps the width of the
    // rest.
    if (cells.size() == 1) cells.push_back(Expanded{.child = SizedBox{}});
    rows.push_back(Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(cells)});
  }
  return Column{.key = "payment-methods", .gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min, .children = std::move(rows)};
}

// Works out the figures that both tenderAmounts and numPad show, so they agree. With 12.50 due,
// 20.00 in cash gives Change 7.50 and 10.00 in cash gives Remaining 2.50. A non-cash method at
// 12.50 gives Remaining 0 in green.
PaymentModalView::Outcome PaymentModalView::outcome(const PaymentMethodConfig& method) {
  Outcome out;
  out.due = effectiveTotal();
  out.given = tendered();
  const bool cash = isCashMethod(method);
  const double change = cash ? out.given - out.due : 0;
  // Compared in whole cents: with 0.30 given against 0.10 + 0.20 due, the difference is a tiny
  // negative number that would otherwise turn exact payment into Remaining.
  if (cash && moneyCents(change) >= 0) {
    out.label = "Change";
    out.amount = change;
  } else {
    out.label = "Remaining";
    out.amount = std::max(0.0, out.due - out.given);
    // Cash gets here only when it falls short, so it is amber without a further test.
    out.color = (cash || moneyCents(out.due - out.given) > 0) ? kDeepAmber : kDeepGreen;
  }
  return out;
}

ui::Node PaymentModalView::tenderAmounts(const ui::Theme& theme, const PaymentMethodConfig& method) {
  using namespace ui;
  const Outcome out = outcome(method);
  auto figure = [&theme](const std::string& k, const std::string& title, const std::string& value, double size, Color tint) -> Node {
    return Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                    .children = {Text{.text = title, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}},
                                                 Text{.key = k, .text = value, .style = {.size = size, .weight = 700, .color = tint},
                                                      .maxLines = 1}}}};
  };
  // The third figure's key follows its label and is "pad-change" or "pad-remaining", so a lookup
  // by key also tells which state is shown.
  return Row{.key = "payment-amounts", .gap = 12,
             .children = {figure("pad-total", "Total due", money(out.due), 15, theme.colors.onSurface),
                          figure("pad-tendered", "Tendered", money(out.given), 20, theme.colors.onSurface),
                          figure("pad-" + lowerText(out.label), out.label, money(out.amount), 17, out.color)}};
}

ui::Node PaymentModalView::numPad(const ui::Theme& theme, const PaymentMethodConfig& method, bool withAmounts) {
  using namespace ui;
  const Outcome out = outcome(method);
  const double due = out.due;
  const double given = out.given;
  const std::string label = out.label;
  const double amount = out.amount;
  const Color color = out.color;
  // The keys stand out from the panel in both themes: a lighter tile with an edge in the dark one.
  const bool dark = props().isDark || theme.isDark();
  const Color keyColour = dark ? Color::rgb(0x334155) : theme.colors.surfaceContainerHighest.withOpacity(0.6);
  const Border keyEdge = dark ? Border{Color::rgb(0x475569), 1} : Border{};
  // The theme is captured by reference because this helper runs only within numPad. The tap
  // handler outlives it and so copies its value.
  auto key = [this, &theme, keyColour, keyEdge](const std::string& value, const std::string& text, std::optional<Color> tint,
                                                const std::string& icon) -> Node {
    Node face = icon.empty() ? Node(Text{.text = text, .style = {.size = 20, .weight = 600, .color = tint.value_or(theme.colors.onSurface)}})
                             : Node(Icon{.name = icon, .size = 22, .color = tint.value_or(theme.colors.onSurface)});
    return Expanded{.child = Tappable{.key = "pad-" + value,
                                      .onTap = [this, value] { numpadTap(value); },
                                      .label = text.empty() ? value : text,
                                      .radius = BorderRadius::all(10),
                                      .child = Box{.height = 52,
                                                   .color = keyColour,
                                                   .border = keyEdge,
                                                   .radius = BorderRadius::all(10),
                                                   .child = Center{.child = std::move(face)}}}};
  };
  Nodes rows;
  for (const char* line : {"789", "456", "123"}) {
    Nodes cells;
    for (const char* c = line; *c; ++c) cells.push_back(key(std::string(1, *c), std::string(1, *c), std::nullopt, ""));
    rows.push_back(Row{.gap = 8, .children = std::move(cells)});
  }
  // The backspace key shows an icon and has no text, so its label falls back to the value. Both
  // "C" and "backspace" are words applyPadValue knows.
  rows.push_back(Row{.gap = 8, .children = {key("C", "C", kDeepRed, ""), key("0", "0", std::nullopt, ""), key("backspace", "", kDeepAmber, "backspace")}});
  auto line = [&theme](const std::string& k, const std::string& title, const std::string& value, double size, Color tint) -> Node {
    return Row{.children = {Text{.text = title, .style = {.size = 13, .color = theme.colors.onSurfaceVariant}}, Spacer{},
                            Text{.key = k, .text = value, .style = {.size = size, .weight = 700, .color = tint}}}};
  };
  Nodes children;
  if (withAmounts) {
    children = {line("pad-total", "Total due", money(due), 15, theme.colors.onSurface),
                line("pad-tendered", "Tendered", money(given), 24, theme.colors.onSurface),
                line("pad-" + lowerText(label), label, money(amount), 17, color)};
  }
  for (auto& row : rows) children.push_back(std::move(row));
  return Column{.key = "payment-pad", .gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(children)};
}

ui::Node PaymentModalView::body(ui::BuildContext& context, const std::vector<PaymentMethodConfig>& list,
                                const PaymentMethodConfig& method, const std::optional<Register>& active, bool pad,
                                bool compactFields) {
  using namespace ui;
  const Theme& theme = context.theme();
  Nodes children;
  children.push_back(TextField{.key = "payment-delivery-fee",
                               .controller = &deliveryFee_,
                               .label = "Delivery fee",
                               .helper = "Added separately to the sale and invoice total",
                               .error = deliveryFeeError_.value_or(""),
                               .prefix = PriceFormatter::inputPrefix().empty() ? Node{} : Node(Text{.text = PriceFormatter::inputPrefix()}),
                               .suffix = PriceFormatter::inputSuffix().empty() ? Node{} : Node(Text{.text = PriceFormatter::inputSuffix()}),
                               .onChanged = [this](const std::string& text) {
                                 // The fee is part of the due, so editing it restarts the tendered
                                 // amount. With 50 due, a fee of 5 moves a non-cash amount to
                                 // "55.00" and puts cash back to "0".
                                 setState([&] {
                                   deliveryFeeError_ = validateDeliveryFee(text);
                                   resetTendered();
                                 });
                               }});
  children.push_back(Text{.text = "Payment Method", .style = {.size = 13, .weight = 700, .color = theme.colors.onSurfaceVariant}});
  if (depositBalance_ > 0) {
    const PaymentAmounts now = amounts();
    std::string subtitle = "The customer paid this in advance";
    if (useDeposit_) {
      // With 100 to pay and a balance of 30, the text says the deposit pays 30 and 70 is left;
      // with a balance of 150 it says the deposit pays all 100.
      subtitle = now.effectiveTotal() > 0
                     ? "Deposit pays " + money(now.depositUsed()) + " - " + money(now.effectiveTotal()) + " left to pay"
                     : "The deposit pays all of it (" + money(now.depositUsed()) + ")";
    }
    const std::string title = "Use deposit balance (" + money(depositBalance_) + ")";
    children.push_back(Row{.gap = 8,
                           .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                 .children = {Text{.text = title, .style = {.size = 14, .weight = 600}},
                                                                              Text{.key = "deposit-subtitle", .text = subtitle,
                                                                                   .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                                        Switch{.key = "payment-deposit", .value = useDeposit_,
                                               .onChanged = [this](bool on) {
                                                 setState([&] {
                                                   // The switch changes the due, so the tendered amount
                                                   // starts again. Turning it on also takes the split
                                                   // button away, through showsSplit.
                                                   useDeposit_ = on;
                                                   resetTendered();
                                                 });
                                               },
                                               .label = title}}});
  }
  children.push_back(methodGrid(theme, list, method));
  // The selected method's note, on a muted ground so it never reads as a second method to pick.
  children.push_back(Box{.key = "payment-summary", .padding = EdgeInsets::all(10),
                         .color = theme.colors.onSurfaceVariant.withOpacity(0.08), .radius = BorderRadius::all(10),
                         .child = Row{.gap = 10,
                                      .children = {Icon{.name = PaymentMethodUtils::icon(method.methodType, method.provider), .size = 20,
                                                        .color = theme.colors.primary},
                                                   Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                            .children = {Text{.text = method.name, .style = {.size = 14, .weight = 700}},
                                                                                         Text{.text = methodHint(method),
                                                                                              .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}}}}});
  // Here requiresReference just decides whether the field appears. Its label says optional, and
  // submit does not ask for a text.
  if (method.requiresReference) {
    children.push_back(TextField{.key = "payment-reference", .controller = &reference_,
                                 .label = method.referenceLabel + " (optional)", .maxLength = 120});
  }
  if (isFiscalRegister(active)) {
    // The panel edits this view's own controllers through pointers, so the texts survive rebuilds
    // and completeWith reads them directly. Relief supply changes the due and therefore resets the
    // tendered amount; the B2B switch does not.
    children.push_back(FiscalBuyerPanel{.registerName = active->name,
                                        .isB2b = isB2b_,
                                        .isReliefSupply = isReliefSupply_,
                                        .validating = validatingFiscal_,
                                        .compact = compactFields,
                                        .buyerTin = &buyerTin_,
                                        .buyerName = &buyerName_,
                                        .buyerAuthorizationCode = &buyerCode_,
                                        .vat5ProjectNumber = &vat5Project_,
                                        .vat5Certificate = &vat5Certificate_,
                                        .vat5Quantity = &vat5Quantity_,
                                        .onB2bChanged = [this](bool on) { setState([&] { isB2b_ = on; }); },
                                        .onReliefSupplyChanged = [this](bool on) {
                                          setState([&] {
                                            isReliefSupply_ = on;
                                            resetTendered();
                                          });
                                        }});
  }
  // The height is that of the keys: four rows of 52 and three gaps of 8 make 208 + 24 = 232. A
  // change to the key height or the gap in numPad has to be carried over here. The amounts are
  // left out because tenderAmounts shows them above the scrolling part.
  if (pad && PaymentMethodUtils::requiresTenderEntry(method)) children.push_back(SizedBox{.height = 232, .child = numPad(theme, method, false)});
  // A bar beside the scrolling part shows that more lies below its fold.
  return Scrollbar{.controller = &bodyScroll_,
                   .child = Scroll{.controller = &bodyScroll_,
                                   .padding = EdgeInsets::only(0, 0, 12, 0),
                                   .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                   .mainAxisSize = MainAxisSize::min, .children = std::move(children)}}};
}

ui::Node PaymentModalView::actionBar(const std::vector<PaymentMethodConfig>& list, const PaymentMethodConfig& method,
                                     bool fiscal, bool wideWindow) {
  using namespace ui;
  const bool processing = props().isProcessing;
  const bool credit = isCreditMethod(method);
  const std::string total = money(effectiveTotal());
  std::string longLabel = credit ? "Create Invoice - " + total : "Complete - " + total;
  std::string shortLabel = credit ? "Create invoice" : "Complete payment";
  // Processing outranks validating when both apply. The long labels are for the single wide row,
  // the short ones for the stacked layout.
  if (processing) {
    longLabel = "Processing sale...";
    shortLabel = "Processing...";
  } else if (validatingFiscal_) {
    longLabel = "Validating VAT5...";
    shortLabel = "Validating...";
  }
  // The same conditions as the guard in submit, which also serves the Enter key.
  const bool completeEnabled = !processing && !validatingFiscal_ && !deliveryFeeError_;
  const Color completeColor = credit ? kDeepAmber : kDeepGreen;
  // Both are called by the layout builder after this returns: they capture by value.
  auto complete = [=, this](const std::string& label) -> Node {
    return Button{.key = "payment-complete", .label = label, .icon = processing ? "" : (credit ? "receipt_long" : "check"),
                  .onPressed = [this] { submit(); }, .enabled = completeEnabled, .loading = processing,
                  .tooltip = "Complete (Enter)", .background = completeColor, .foreground = kWhite, .minHeight = 46, .expand = true};
  };
  const auto onCancel = props().onCancel;
  auto cancel = Button{.key = "payment-cancel", .label = "Cancel", .variant = ButtonVariant::outlined,
                       .onPressed = [onCancel] { if (onCancel) onCancel(); }, .enabled = !processing,
                       .tooltip = "Cancel (Esc)", .minHeight = 46, .expand = true};
  const bool holding = holding_;
  const bool validating = validatingFiscal_;
  auto hold = [=, this](const std::string& label) -> Node {
    return Button{.key = "payment-hold", .label = holding ? "Holding..." : label, .icon = "pause_circle",
                  .variant = ButtonVariant::tonal, .onPressed = [this] { holdFromPayment(); },
                  .enabled = !holding && !validating && !processing, .loading = holding,
                  .tooltip = "Hold (F8)", .minHeight = 46, .expand = true};
  };
  Nodes rows;
  if (showsSplit(list, fiscal)) {
    rows.push_back(Button{.key = "payment-split", .label = "Split payment", .icon = "call_split",
                          .variant = ButtonVariant::outlined, .onPressed = [this] { submitSplit(); },
                          .enabled = !processing && !validatingFiscal_ && !holding_ && !deliveryFeeError_,
                          .minHeight = 40, .expand = true});
  }
  // The buttons and labels are captured by value, since the builder runs once the width is known,
  // after the locals here have gone.
  return LayoutBuilder{.key = "payment-actions", .builder = [rows, wideWindow, complete, cancel, hold, longLabel, shortLabel](BuildContext&, const Constraints& c) -> Node {
    Nodes children = rows;
    // The one-row form needs a wide window and also 520 of real width for the bar. In a 780 panel
    // with 20 of padding on both sides, 740 remains; less two gaps of 10, the shares 1, 2 and 4
    // come to about 103, 206 and 411. Otherwise Complete takes a full row above Cancel and Hold.
    if (wideWindow && c.maxWidth >= 520) {
      children.push_back(Row{.gap = 10, .children = {Expanded{.flex = 1, .child = cancel},
                                                     Expanded{.flex = 2, .child = hold("Hold order")},
                                                     Expanded{.flex = 4, .child = complete(longLabel)}}});
    } else {
      children.push_back(complete(shortLabel));
      children.push_back(Row{.gap = 10, .children = {Expanded{.child = cancel}, Expanded{.child = hold("Hold")}}});
    }
    return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = std::move(children)};
  }};
}

ui::Node PaymentModalView::build(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  // Stays in scope for the whole of build because `method` refers into it.
  const auto list = methods();
  const PaymentMethodConfig& method = selectedOf(list);
  const std::optional<Register> active = activeRegister();
  const bool fiscal = fiscalMode(active);
  const Size window = context.metrics().size;
  // Three layouts: below 600 a sheet across the full width, up to 1200 a 620 panel, and from 1200
  // a 780 panel with room for the keys at the side.
  const bool phone = window.width < 600;
  const bool wide = window.width >= 1200;
  const double width = phone ? window.width : (wide ? 780 : 620);
  const bool sidePad = wide && PaymentMethodUtils::requiresTenderEntry(method);

  const bool tender = PaymentMethodUtils::requiresTenderEntry(method);
  // On a phone the keys stay whole between the scrolling part and the actions where the panel has the
  // height for them; in a shorter one they scroll with the rest.
  Node content = body(context, list, method, active, !wide, phone);
  // The height is not known until layout, so both forms are prepared here: `content` with the keys
  // inside the scrolling part, and this one without them to go with a fixed pad. The builder below
  // shows one of the two.
  Node scrollingOnly = phone && tender ? body(context, list, method, active, false, phone) : Node{};
  Node fixedPad = phone && tender ? numPad(theme, method, false) : Node{};
  if (sidePad) {
    // In this form the side column carries the amounts itself, which is why tenderAmounts is
    // skipped on a wide window. The column scrolls on its own if the panel is low.
    content = Row{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                  .children = {Expanded{.child = std::move(content)}, Divider{.axis = Axis::vertical},
                               SizedBox{.width = 260, .child = Scroll{.child = numPad(theme, method, true)}}}};
  }
  // Without the side pad the amounts stay above the scrolling part: due, tendered and change always show.
  Node amounts;
  if (!wide && PaymentMethodUtils::requiresTenderEntry(method)) amounts = tenderAmounts(theme, method);
  const BorderRadius corners = phone ? BorderRadius::top(20) : BorderRadius::all(20);
  const Color surface = theme.colors.surface;
  Node heading = header(theme);
  Node actions = actionBar(list, method, fiscal, wide);
  const double appear = appear_;
  // The panel takes its share of the window, but never more than the place the till gives it (below the
  // workspace's bars), so its action row always shows.
  Node placed = LayoutBuilder{.key = "payment-panel", .builder = [=](BuildContext&, const Constraints& c) -> Node {
    // The 40 is the margin of 20 above and below that the centred panel gets further down; a
    // phone's sheet has none.
    const double margin = phone ? 0 : 40;
    double height = window.height * (phone ? 0.92 : 0.88);
    // In a window 1000 high a centred panel asks for 880; if the till leaves it 800, it gets 760.
    // An unbounded height sets no limit, so the window's share stands.
    if (std::isfinite(c.maxHeight)) height = std::min(height, std::max(0.0, c.maxHeight - margin));
    // fixedPad is empty unless this is a phone and the method takes an amount. Given the space, a
    // window 700 high yields 644 and keeps the keys fixed, while one of 640 yields 588.8 and lets
    // them scroll.
    const bool padFixed = fixedPad && height >= kFixedPadPanelHeight;
    Nodes parts{heading, Divider{}};
    if (amounts) parts.push_back(amounts);
    parts.push_back(Expanded{.child = padFixed ? scrollingOnly : content});
    if (padFixed) parts.push_back(fixedPad);
    parts.push_back(actions);
    Node panel = Box{.padding = EdgeInsets::all(phone ? 16 : 20),
                     .width = width,
                     .height = height,
                     .color = surface,
                     .radius = corners,
                     .shadows = {Shadow{.color = Color::argb(0x40000000), .offset = {0, 8}, .blur = 24}},
                     .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(parts)}};
    // Slides up from 5 % of its height below its place while the backdrop fades in.
    const double slide = (1 - appear) * height * 0.05;
    return Stack{.fit = StackFit::expand,
                 .children = {phone ? Node(Positioned{.left = 0, .right = 0, .bottom = -slide, .child = panel})
                                    : Node(Positioned{.left = 0, .top = slide, .right = 0, .bottom = -slide,
                                                      .child = Center{.child = Box{.margin = EdgeInsets::all(20), .child = panel}}})}};
  }};
  return Focus{.node = &focus_,
               .autofocus = true,
               .onKey = [this](const KeyEvent& event) { return handleKey(event); },
               .debugLabel = "POS payment modal",
               // tap-only: a tap anywhere gives the keys back to the modal; it is no control of its own.
               .child = GestureDetector{.onTap = [this] { requestKeyboardFocus(); },
                                        .child = Stack{.fit = StackFit::expand,
                                                       .children = {Box{.key = "payment-backdrop", .color = Color::argb(0xFF000000).withOpacity(0.6 * appear_)},
                                                                    std::move(placed)}}}};
}

}  // namespace

// The widget carries just its props; the state lives in the view, and passing the key on ties that
// state to this widget's identity.
ui::Node PaymentModal::build(ui::BuildContext&) const { return ui::view<PaymentModalView>(*this, key); }
