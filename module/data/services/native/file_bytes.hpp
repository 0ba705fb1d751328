#pragma once
// A chosen file read whole, on a worker (never on the UI thread).
//
//   const std::string bytes = co_await readFileBytes(path);   // throws "The file could not be read."

#include <string>

#include "async/task.hpp"

async::Task<std::string> readFileBytes(std::string path);
