/*
 * Puts off making an HTTP transport until the first send, and loads the curl one from its own
 * shared library. A send that finds no transport runs the stored maker through a single flight,
 * keeps the result in the shared state and forwards the request to it; later sends go straight
 * there. The loader opens the library, looks up its entry function and lets that fill in a shared
 * pointer.
 */
#include "net/deferred_transport.hpp"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

#include "async/library_entry.hpp"

// Made by the curl transport's library.
extern "C" void tavrin_net_make_curl_transport(std::shared_ptr<net::HttpTransport>* made);

namespace net {

DeferredTransport::DeferredTransport(Maker make) : state_(std::make_shared<State>()) { state_->make = std::move(make); }

async::Task<Response> DeferredTransport::send(Request request, async::CancellationToken token) {
  // The coroutine keeps its own reference to the state, so a send that is waiting stays valid if
  // the DeferredTransport is destroyed meanwhile.
  auto state = state_;
  if (!state->transport) {
    std::function<async::Task<std::shared_ptr<HttpTransport>>()> make = [state]() { return state->make(); };
    try {
      std::shared_ptr<HttpTransport> made = co_await state->making.run(std::move(make));
      // Several sends may resume from one making; the first stores the transport and the others
      // leave it in place.
      if (!state->transport) state->transport = std::move(made);
    } catch (const std::exception& problem) {
      // The request is still whole here, as it is moved only in this handler or in the final
      // forward.
      throw HttpFailure(FailureKind::unknown, std::make_shared<const Request>(std::move(request)), std::nullopt,
                        problem.what());
    }
  }
  auto transport = state->transport;
  co_return co_await transport->send(std::move(request), std::move(token));
}

async::Task<std::shared_ptr<HttpTransport>> loadCurlTransport() {
  const std::string library = async::folderOf(reinterpret_cast<const void*>(&loadCurlTransport)) + "/libtavrin_net_curl.so";
  void* entry = nullptr;
  try {
    entry = co_await async::openLibraryEntry(library, "tavrin_net_make_curl_transport");
  } catch (const std::runtime_error& problem) {
    throw std::runtime_error(std::string("The HTTP library could not be loaded: ") + problem.what());
  }
  std::shared_ptr<HttpTransport> transport;
  // The declaration serves only as a type in decltype, so this library needs no link to the
  // symbol.
  reinterpret_cast<decltype(&tavrin_net_make_curl_transport)>(entry)(&transport);
  co_return transport;
}

bool environmentNamesProxy(std::string_view scheme) {
  const auto set = [](const std::string& name) {
    const char* value = std::getenv(name.c_str());
    // A variable that is set but empty counts as unset.
    return value != nullptr && *value != '\0';
  };
  std::string lower;
  std::string upper;
  for (const char c : scheme) {
    lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  // As in curl, "HTTP_PROXY" is not read: a CGI environment sets it from a request's header.
  if (set(lower + "_proxy") || (lower != "http" && set(upper + "_PROXY"))) return true;
  return set("all_proxy") || set("ALL_PROXY");
}

}  // namespace net
