/*
 * Asks the dynamic loader which file holds an address, and looks up a library's symbol off the
 * calling thread.
 */
#include "async/library_entry.hpp"

#include <dlfcn.h>

#include <stdexcept>

#include "async/worker.hpp"

namespace async {

std::string folderOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return ".";
  const std::string path = info.dli_fname;
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

Task<void*> openLibraryEntry(std::string library, std::string symbol) {
  std::string problem;
  // Without a slash, npos + 1 wraps to 0 and the whole name is kept.
  Worker worker("load " + library.substr(library.rfind('/') + 1));
  auto open = [&]() -> void* {
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* found = handle != nullptr ? dlsym(handle, symbol.c_str()) : nullptr;
    if (found == nullptr) problem = dlerror();
    return found;
  };
  // The lambda's references stay valid because the locals live in this coroutine's frame across
  // the await.
  void* entry = co_await worker.run(open);
  if (entry == nullptr) throw std::runtime_error(problem);
  co_return entry;
}

}  // namespace async
