#pragma once
// A library the documents library opens when it first needs it instead of linking it, so that nothing
// at start pays for it. Private to the documents library.
//
//   void* handle = docs::openLibrary(TAVRIN_LIBZIP_LIBRARY, "ZIP");
//   docs::bindFunction(handle, library.fread, "zip_fread", "ZIP");

#include <dlfcn.h>

#include <string_view>
#include <type_traits>

#include <fmt/format.h>

#include "docs/error.hpp"

namespace docs {

// The handle of `file` (its SONAME); a DocumentError naming `what` when it cannot be opened.
inline void* openLibrary(const char* file, std::string_view what) {
  void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) throw DocumentError(fmt::format("The {} library could not be loaded: {}", what, dlerror()));
  return handle;
}

// `slot` set to the function `name` of `handle`; a DocumentError when the library has none.
template <typename F>
void bindFunction(void* handle, F& slot, const char* name, std::string_view what) {
  static_assert(std::is_pointer_v<F>);
  slot = reinterpret_cast<F>(dlsym(handle, name));
  if (slot == nullptr) throw DocumentError(fmt::format("The {} library has no {}", what, name));
}

}  // namespace docs
