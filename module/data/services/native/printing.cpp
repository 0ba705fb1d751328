#include "data/services/native/printing.hpp"

#include "data/services/native/native_bytes.hpp"
#include "embedding/channel_registry.hpp"

namespace {

using json = nlohmann::json;

const engine::MethodChannel& channel() {
  static const engine::MethodChannel value{Printing::kChannel};
  return value;
}

bool flag(const json& answer, const char* name) {
  return answer.is_object() && answer.contains(name) && answer[name].is_boolean() && answer[name].get<bool>();
}

}  // namespace

PdfPageFormat PdfPageFormat::a4() { return {595.28, 841.89, 56.69, 56.69, 56.69, 56.69}; }

PdfPageFormat PdfPageFormat::letter() { return {612.0, 792.0, 72.0, 72.0, 72.0, 72.0}; }

async::Task<bool> Printing::printPdf(std::string pdf, std::string jobName, PdfPageFormat format) {
  json arguments{{"bytes", encodeNativeBytes(pdf)},
                 {"jobName", jobName},
                 {"format",
                  {{"width", format.width},
                   {"height", format.height},
                   {"marginLeft", format.marginLeft},
                   {"marginTop", format.marginTop},
                   {"marginRight", format.marginRight},
                   {"marginBottom", format.marginBottom}}}};
  co_return flag(co_await channel().invoke("printPdf", std::move(arguments)), "printed");
}

async::Task<std::optional<std::string>> Printing::sharePdf(std::string pdf, std::string filename) {
  json arguments{{"bytes", encodeNativeBytes(pdf)}, {"filename", filename}};
  auto answer = co_await channel().invoke("sharePdf", std::move(arguments));
  if (!answer.is_string()) co_return std::nullopt;
  co_return answer.get<std::string>();
}

async::Task<std::vector<PdfPageImage>> Printing::rasterPdf(std::string pdf, double dpi, std::vector<int> pages) {
  json arguments{{"bytes", encodeNativeBytes(pdf)}, {"dpi", dpi}};
  if (!pages.empty()) arguments["pages"] = pages;
  auto answer = co_await channel().invoke("rasterPdf", std::move(arguments));
  std::vector<PdfPageImage> images;
  if (!answer.is_array()) co_return images;
  for (const auto& item : answer) {
    if (!item.is_object() || !item.contains("png") || !item["png"].is_string()) continue;
    images.push_back({item.value("page", 0), item.value("width", 0), item.value("height", 0),
                      decodeNativeBytes(item["png"].get<std::string>())});
  }
  co_return images;
}

async::Task<PrintingInfo> Printing::info() {
  json answer;
  try {
    answer = co_await channel().invoke("info");
  } catch (const engine::MissingPlugin&) {
    co_return PrintingInfo{};
  }
  co_return PrintingInfo{flag(answer, "canPrint"), flag(answer, "canShare"), flag(answer, "canRaster")};
}
