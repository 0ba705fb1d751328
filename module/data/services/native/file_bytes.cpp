#include "data/services/native/file_bytes.hpp"

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "async/worker.hpp"

async::Task<std::string> readFileBytes(std::string path) {
  static const auto worker = std::make_shared<async::Worker>("file reading");
  auto read = [path = std::move(path)]() -> std::string {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("The file could not be read.");
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) throw std::runtime_error("The file could not be read.");
    return out.str();
  };
  co_return co_await worker->run(std::move(read));
}
