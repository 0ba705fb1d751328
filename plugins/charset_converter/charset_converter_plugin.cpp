/*
 * Converts text to the bytes of a named character set and back. A request enters handle, which
 * takes UTF-8 as the text side in both directions and leaves the work to convert, a wrapper around
 * GLib's g_convert. No state is kept between calls, and handle contains no co_await, so a
 * conversion runs to its end in one go.
 */
#include "charset_converter/charset_converter_plugin.hpp"

#include <fmt/format.h>

#include "support/native_service.hpp"

namespace {

constexpr const char* kChannel = "tavrin/charset_converter";

// Converts `input` from one character set to another; an unknown set or an unconvertible sequence fails.
std::string convert(const std::string& input, const std::string& to, const std::string& from) {
  GError* error = nullptr;
  gsize written = 0;
  // With no place given for the count of bytes read, g_convert reports an incomplete sequence at
  // the end of the input as an error.
  gchar* output =
      g_convert(input.data(), static_cast<gssize>(input.size()), to.c_str(), from.c_str(), nullptr, &written, &error);
  if (output == nullptr) {
    std::string message = error != nullptr ? error->message : "conversion failed";
    g_clear_error(&error);
    throw engine::ChannelFailure("conversion-failed",
                                 fmt::format("Cannot convert between {} and {}: {}", from, to, message));
  }
  // The length comes from written, not from a terminator, because the output may hold zero bytes:
  // "A" in UTF-16LE is 41 00, so written is 2.
  std::string result(output, written);
  g_free(output);
  return result;
}

async::Task<plugins::json> handle(const std::string& method, const plugins::json& arguments) {
  if (method == "encode") {
    // Text (UTF-8) to the bytes of `charset`.
    auto charset = plugins::requireString(arguments, "charset");
    auto text = plugins::requireString(arguments, "text");
    co_return plugins::json{{"bytes", plugins::encodeBase64(convert(text, charset, "UTF-8"))}};
  }
  if (method == "decode") {
    // The bytes of `charset` to text.
    auto charset = plugins::requireString(arguments, "charset");
    auto bytes = plugins::requireBytes(arguments, "bytes");
    co_return plugins::json{{"text", convert(bytes, "UTF-8", charset)}};
  }
  plugins::failUnknownMethod(kChannel, method);
}

}  // namespace

void tavrin_charset_converter_plugin_register_with_registrar(TavrinPluginRegistrar* registrar) {
  tavrin_plugin_registrar_get_channels(registrar)->registerHandler(kChannel, handle);
}
