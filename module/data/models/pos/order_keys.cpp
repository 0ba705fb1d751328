#include "data/models/pos/order_keys.hpp"

#include <charconv>
#include <optional>
#include <system_error>

#include "core/utils/json.hpp"
#include "core/utils/text.hpp"

std::string orderSearchText(const Order& order) {
  std::string text = order.orderNumber;
  const auto add = [&text](const std::string& part) {
    text += ' ';
    text += part;
  };
  add(order.receiptNumber.value_or(""));
  add(order.customer ? order.customer->fullName() : std::string());
  add(order.customer ? order.customer->email : std::string());
  add(order.customer ? order.customer->phone : std::string());
  add(order.cashierName.value_or(""));
  add(order.paymentMethod.value_or(""));
  return lowerText(text);
}

OrderSummary OrderSummary::of(const Order& order) {
  OrderSummary summary;
  summary.id = order.id;
  summary.status = order.status;
  summary.createdAt = order.createdAt;
  summary.total = order.total;
  summary.lines.reserve(order.items.size());
  for (const auto& item : order.items) {
    summary.lines.push_back({.sku = item.productSku, .name = item.productName, .quantity = item.quantity, .totalPrice = item.totalPrice});
  }
  if (order.customer) {
    summary.customerName = order.customer->fullName();
    summary.customerEmail = order.customer->email;
  }
  summary.paymentMethodName = order.paymentMethodName;
  summary.paymentMethod = order.paymentMethod;
  return summary;
}

std::string OrderSummary::linesText() const {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& line : lines) list.push_back(nlohmann::json::array({line.sku, line.name, line.quantity, line.totalPrice}));
  return list.dump();
}

namespace {

// Reads the stored lines straight off the parser, without building the list first: each entry that is a
// list of exactly [text, text, number, number] becomes a line and any other entry is skipped; a text that
// is no list, or does not parse, gives none.
class LinesReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::vector<OrderSummary::Line> lines;
  bool isList = false;

  bool null() override { return other(); }
  bool boolean(bool) override { return other(); }
  bool number_integer(number_integer_t value) override { return number(static_cast<double>(value)); }
  bool number_unsigned(number_unsigned_t value) override { return number(static_cast<double>(value)); }
  bool number_float(number_float_t value, const string_t&) override { return number(value); }
  bool string(string_t& value) override {
    if (depth_ != kInEntry || fields_ >= 2) return other();
    (fields_ == 0 ? line_.sku : line_.name) = std::move(value);
    ++fields_;
    return true;
  }
  bool binary(binary_t&) override { return other(); }
  bool key(string_t&) override { return true; }
  bool start_object(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    if (depth_ == 0) isList = true;
    if (depth_ == kInList) {
      line_ = {};
      fields_ = 0;
      entryValid_ = true;
    }
    return open();
  }
  bool end_array() override {
    if (depth_ == kInEntry && entryValid_ && fields_ == 4) lines.push_back(std::move(line_));
    return close();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  static constexpr int kInList = 1;   // the values of the stored list, each an entry
  static constexpr int kInEntry = 2;  // the values of one entry

  // A value that is no field of a line: inside an entry it spoils the entry.
  bool other() {
    if (depth_ == kInEntry) entryValid_ = false;
    return true;
  }
  bool number(double value) {
    if (depth_ != kInEntry || fields_ < 2 || fields_ >= 4) return other();
    (fields_ == 2 ? line_.quantity : line_.totalPrice) = value;
    ++fields_;
    return true;
  }
  bool open() {
    other();
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  int depth_ = 0;
  int fields_ = 0;
  bool entryValid_ = false;
  OrderSummary::Line line_;
};

}  // namespace

namespace {

// Reads the text as `linesText` writes it ([["sku","name",2.0,10.0],...], no blanks) in one pass; any other
// text, or a string with an escape or a byte outside plain ASCII, or a number that is out of range, is left to
// the parser (nullopt), which reads it the same way or settles what it means.
class PlainLinesReader {
 public:
  explicit PlainLinesReader(std::string_view text) : text_(text) {}

  std::optional<std::vector<OrderSummary::Line>> read() {
    std::vector<OrderSummary::Line> lines;
    if (!take('[')) return std::nullopt;
    if (take(']')) return at_ == text_.size() ? std::optional(std::move(lines)) : std::nullopt;
    do {
      OrderSummary::Line& line = lines.emplace_back();
      if (!take('[') || !text(line.sku) || !take(',') || !text(line.name) || !take(',') || !number(line.quantity) ||
          !take(',') || !number(line.totalPrice) || !take(']')) {
        return std::nullopt;
      }
    } while (take(','));
    if (!take(']') || at_ != text_.size()) return std::nullopt;
    return lines;
  }

 private:
  bool take(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  bool text(std::string& into) {
    if (!take('"')) return false;
    const std::size_t start = at_;
    while (at_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        into.assign(text_.substr(start, at_ - start));
        ++at_;
        return true;
      }
      if (c == '\\' || c < 0x20 || c >= 0x80) return false;
      ++at_;
    }
    return false;
  }
  bool digits() {
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ > start;
  }
  // A number in the JSON grammar; a whole number reads as the parser reads it, through a 64-bit integer.
  bool number(double& into) {
    const std::size_t start = at_;
    take('-');
    const std::size_t whole = at_;
    if (!digits() || (text_[whole] == '0' && at_ - whole > 1)) return false;
    bool fraction = false;
    if (take('.')) {
      if (!digits()) return false;
      fraction = true;
    }
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      if (!digits()) return false;
      fraction = true;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + at_;
    if (fraction) return std::from_chars(first, last, into).ec == std::errc{};
    std::int64_t integer = 0;
    if (std::from_chars(first, last, integer).ec != std::errc{}) return false;
    into = static_cast<double>(integer);
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::vector<OrderSummary::Line> OrderSummary::linesOf(std::string_view text) {
  if (auto plain = PlainLinesReader(text).read()) return std::move(*plain);
  LinesReader reader;
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &reader) || !reader.isList) return {};
  return std::move(reader.lines);
}
