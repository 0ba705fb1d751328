/*
 * Writes a screen request as one line of text. ScreenRequest::describe goes through the arguments
 * in order and hands each present value to valueText, which picks the format by the type held in
 * the variant.
 */
#include "screens/shared/screen_request.hpp"

#include <fmt/format.h>

namespace {

std::string recordText(std::string_view kind, std::optional<std::int64_t> id) {
  // A record without an identifier shows its kind alone: "Order" instead of "Order#12".
  return id ? fmt::format("{}#{}", kind, *id) : std::string(kind);
}

std::string valueText(const ScreenValue& value) {
  struct Visitor {
    std::string operator()(std::int64_t number) const { return std::to_string(number); }
    std::string operator()(const std::string& text) const { return fmt::format("\"{}\"", text); }
    // Matches bool exactly, so a flag reads true and not 1.
    std::string operator()(bool flag) const { return flag ? "true" : "false"; }
    std::string operator()(Timestamp instant) const { return formatIsoTimestamp(instant); }
    std::string operator()(const Shared<Order>& order) const { return recordText("Order", order->id); }
    std::string operator()(const Shared<POSSession>& session) const { return recordText("POSSession", session->id); }
    std::string operator()(const Shared<SavedProcess>& process) const { return recordText("SavedProcess", process->id); }
  };
  return std::visit(Visitor{}, value);
}

}  // namespace

std::string ScreenRequest::describe() const {
  std::string text;
  if (websiteRequests) text = fmt::format("WithWebsiteRequests[{}] ", *websiteRequests);
  text += screen;
  text += '(';
  for (const auto& arg : args) {
    // The first argument is recognised by its address, so a later argument equal to it still gets
    // its comma.
    if (&arg != &args.front()) text += ", ";
    text += fmt::format("{}={}", arg.name, arg.value ? valueText(*arg.value) : "none");
  }
  text += ')';
  return text;
}
