#include "data/services/native/printing.hpp"

#include "data/services/native/native_bytes.hpp"
#include "embedding/channel_registry.hpp"

namespace {

using json = nlohmann::json;

const engine::MethodChannel& printingChannel() {
  static const engine::MethodChannel value{Printing::kChannel};
  return value;
}

bool flag(const json& answer, const char* name) {
  return answer.is_object() && answer.contains(name) && answer[name].is_boolean() && answer[name].get<bool>();
}

}  // namespace

async::Task<bool> Printing::printPdf(std::string pdf, std::string jobName, docs::PageFormat format) {
  json arguments{{"bytes", encodeNativeBytes(pdf)}, {"jobName", jobName}, {"format", format.toJson()}};
  co_return flag(co_await printingChannel().invoke("printPdf", std::move(arguments)), "printed");
}

async::Task<std::optional<std::string>> Printing::sharePdf(std::string pdf, std::string filename) {
  json arguments{{"bytes", encodeNativeBytes(pdf)}, {"filename", filename}};
  auto answer = co_await printingChannel().invoke("sharePdf", std::move(arguments));
  if (!answer.is_string()) co_return std::nullopt;
  co_return answer.get<std::string>();
}

async::Task<PrintingInfo> Printing::info() {
  json answer;
  try {
    answer = co_await printingChannel().invoke("info");
  } catch (const engine::MissingPlugin&) {
    co_return PrintingInfo{};
  }
  co_return PrintingInfo{flag(answer, "canPrint"), flag(answer, "canShare")};
}
