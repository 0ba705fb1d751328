#pragma once
// Opening a library of our own when it is first needed, so that it and what it links do not load at start:
//
//   void* entry = co_await async::openLibraryEntry(async::folderOf(&someFunction) + "/libthing.so", "thing_make");
//
// The library is opened on a worker thread (the loader reads and relocates it there) and stays loaded.

#include <string>

#include "async/task.hpp"

namespace async {

// The folder of the library or program whose code holds `address`; "." when it cannot be told.
std::string folderOf(const void* address);

// The address of `symbol` in `library`, opened on a worker thread. Throws std::runtime_error with the
// loader's message when the library or the symbol cannot be had.
Task<void*> openLibraryEntry(std::string library, std::string symbol);

}  // namespace async
