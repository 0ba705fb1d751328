/*
 * Keeps a split in whole cents so that the amounts add up to the total exactly. Rows are indexes
 * into the offered methods, and `entered_` runs parallel to them but is one shorter, because the
 * last row's amount is computed on demand. Adding and removing must change both lists together.
 * Limits, references and confirmation all work from the computed amounts, so entering too much
 * shows up as a negative last row that cannot be confirmed.
 */
#include "screens/shared/split_payment_form.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <regex>
#include <stdexcept>

#include <fmt/format.h>

#include "core/utils/json.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"

namespace {

// The sign is written separately because integer division would lose it for small amounts: -5
// gives "-0.05", and 1250 gives "12.50".
std::string centsText(std::int64_t cents) {
  const std::int64_t magnitude = cents < 0 ? -cents : cents;
  return fmt::format("{}{}.{:02}", cents < 0 ? "-" : "", magnitude / 100, magnitude % 100);
}

std::string money(std::int64_t cents) { return PriceFormatter::format(static_cast<double>(cents) / 100); }

// `reference` returns by reference, so its empty answer needs an object that outlives the call.
const std::string kEmpty;

}  // namespace

std::int64_t splitAmountCents(std::string_view text) {
  const std::string_view trimmed = trimView(text);
  if (trimmed.empty() || trimmed.front() == '-' || trimmed.front() == '+') return 0;
  const auto amount = parseTypedNumber(trimmed, NumberConvention::current());
  if (!amount || amount->decimals > 2 || amount->value >= 1e12) return 0;
  // Rounds instead of truncating, since 1.15 * 100 is slightly below 115 in floating point and
  // would lose a cent.
  return std::llround(amount->value * 100);
}

SplitPaymentForm::SplitPaymentForm(std::vector<PaymentMethodConfig> offered, double total)
    : offered_(std::move(offered)), totalCents_(std::llround(total * 100)) {
  for (std::size_t i = 0; i < offered_.size() && i < 2; ++i) rows_.push_back(i);
  // A single offered method gets no entry here: its row is the last one and takes the whole total.
  if (rows_.size() > 1) entered_.assign(rows_.size() - 1, 0);
}

std::string SplitPaymentForm::title() const { return "Split payment \u00b7 " + money(totalCents_); }

// Goes negative when the entries exceed the total: 50.00 with 60.00 entered leaves -1000 cents.
std::int64_t SplitPaymentForm::remainderCents() const {
  return totalCents_ - std::accumulate(entered_.begin(), entered_.end(), std::int64_t{0});
}

std::int64_t SplitPaymentForm::amountCents(std::size_t row) const {
  if (isLast(row)) return remainderCents();
  return entered_.at(row);
}

std::string SplitPaymentForm::amountText(std::size_t row) const {
  const std::int64_t cents = amountCents(row);
  return cents < 1 ? std::string() : centsText(cents);
}

void SplitPaymentForm::enterAmount(std::size_t row, std::string_view text) {
  if (isLast(row)) return;
  entered_.at(row) = splitAmountCents(text);
}

std::string SplitPaymentForm::remainderLine() const {
  const std::int64_t rest = remainderCents();
  if (rest < 0) return "Over the total by " + money(-rest);
  return "Remaining payment: " + money(rest);
}

// Both limits are inclusive, and a missing one does not restrict. Zero and negative amounts fail
// whatever the minimum is.
bool SplitPaymentForm::withinLimits(std::size_t row) const {
  const double amount = static_cast<double>(amountCents(row)) / 100;
  const PaymentMethodConfig& m = method(row);
  return amount > 0 && amount >= m.minimumAmount.value_or(0) && (!m.maximumAmount || amount <= *m.maximumAmount);
}

std::optional<std::string> SplitPaymentForm::limitsLine(std::size_t row) const {
  if (amountCents(row) <= 0 || withinLimits(row)) return std::nullopt;
  const PaymentMethodConfig& m = method(row);
  std::string line = "Allowed amount: " + PriceFormatter::format(m.minimumAmount.value_or(0));
  line += m.maximumAmount ? " to " + PriceFormatter::format(*m.maximumAmount) : std::string(" and above");
  return line;
}

bool SplitPaymentForm::inRows(std::size_t offeredIndex) const {
  return std::find(rows_.begin(), rows_.end(), offeredIndex) != rows_.end();
}

bool SplitPaymentForm::selectable(std::size_t row, std::size_t offeredIndex) const {
  return rows_.at(row) == offeredIndex || !inRows(offeredIndex);
}

void SplitPaymentForm::chooseMethod(std::size_t row, std::size_t offeredIndex) {
  if (offeredIndex >= offered_.size() || !selectable(row, offeredIndex)) return;
  // The old method's reference is erased while `method(row)` still returns that method. The row's
  // entered amount stays and now counts for the new method.
  if (const auto id = method(row).id) references_.erase(*id);
  rows_.at(row) = offeredIndex;
}

void SplitPaymentForm::remove(std::size_t row) {
  if (!canRemove(row)) return;
  if (const auto id = method(row).id) references_.erase(*id);
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  // The same index fits both lists because `canRemove` rules out the last row. The removed amount
  // falls back into the remainder.
  entered_.erase(entered_.begin() + static_cast<std::ptrdiff_t>(row));
}

bool SplitPaymentForm::showsAdd() const { return rows_.size() < offered_.size(); }

// Each row needs at least one cent, so a total of 3 cents allows a third row and a total of 2
// cents does not.
bool SplitPaymentForm::canAdd() const {
  return showsAdd() && !rows_.empty() && static_cast<std::int64_t>(rows_.size()) < totalCents_;
}

void SplitPaymentForm::add() {
  if (!canAdd()) return;
  for (std::size_t i = 0; i < offered_.size(); ++i) {
    if (inRows(i)) continue;
    // The new row goes in just before the last, which keeps taking the remainder. Its index equals
    // the old size of `entered_`, so appending a 0 there lines up with it.
    rows_.insert(rows_.end() - 1, i);
    entered_.push_back(0);
    return;
  }
}

const std::string& SplitPaymentForm::reference(std::size_t row) const {
  const auto id = method(row).id;
  if (!id) return kEmpty;
  const auto found = references_.find(*id);
  return found == references_.end() ? kEmpty : found->second;
}

void SplitPaymentForm::setReference(std::size_t row, std::string_view text) {
  // Text of blanks only is stored as empty, so it does not satisfy a method that requires a
  // reference.
  if (const auto id = method(row).id) references_[*id] = trimText(text);
}

bool SplitPaymentForm::canConfirm() const {
  if (rows_.empty()) return false;
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    if (!withinLimits(row)) return false;
    if (method(row).requiresReference && reference(row).empty()) return false;
  }
  return true;
}

nlohmann::json SplitPaymentForm::result() const {
  nlohmann::json list = nlohmann::json::array();
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    const PaymentMethodConfig& m = method(row);
    list.push_back({{"payment_method_config_id", m.id ? nlohmann::json(*m.id) : nlohmann::json()},
                    {"payment_method", m.methodType},
                    {"method_name", m.name},
                    {"amount", centsText(amountCents(row))},
                    {"reference", reference(row)}});
  }
  return list;
}
