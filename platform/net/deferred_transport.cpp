#include "net/deferred_transport.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

#include "async/worker.hpp"

// Made by the curl transport's library.
extern "C" void tavrin_net_make_curl_transport(std::shared_ptr<net::HttpTransport>* made);

namespace net {

DeferredTransport::DeferredTransport(Maker make) : state_(std::make_shared<State>()) { state_->make = std::move(make); }

async::Task<Response> DeferredTransport::send(Request request, async::CancellationToken token) {
  auto state = state_;
  if (!state->transport) {
    std::function<async::Task<std::shared_ptr<HttpTransport>>()> make = [state]() { return state->make(); };
    try {
      std::shared_ptr<HttpTransport> made = co_await state->making.run(std::move(make));
      if (!state->transport) state->transport = std::move(made);
    } catch (const std::exception& problem) {
      throw HttpFailure(FailureKind::unknown, std::make_shared<const Request>(std::move(request)), std::nullopt,
                        problem.what());
    }
  }
  auto transport = state->transport;
  co_return co_await transport->send(std::move(request), std::move(token));
}

namespace {

std::string libraryFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&loadCurlTransport), &info) == 0 || info.dli_fname == nullptr) return ".";
  std::string path = info.dli_fname;
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

async::Task<std::shared_ptr<HttpTransport>> loadCurlTransport() {
  const std::string library = libraryFolder() + "/libtavrin_net_curl.so";
  std::string problem;
  async::Worker worker("load the HTTP library");
  auto open = [&]() -> void* {
    // The library stays loaded: the transport's code lives in it.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* found = handle != nullptr ? dlsym(handle, "tavrin_net_make_curl_transport") : nullptr;
    if (found == nullptr) problem = dlerror();
    return found;
  };
  void* entry = co_await worker.run(open);
  if (entry == nullptr) throw std::runtime_error("The HTTP library could not be loaded: " + problem);
  std::shared_ptr<HttpTransport> transport;
  reinterpret_cast<decltype(&tavrin_net_make_curl_transport)>(entry)(&transport);
  co_return transport;
}

bool environmentNamesProxy(std::string_view scheme) {
  const auto set = [](const std::string& name) {
    const char* value = std::getenv(name.c_str());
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
