#include "data/services/native/profile_photo_picker.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "async/worker.hpp"
#include "data/database/app_database_connection.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "docs/image.hpp"

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Could not read the photo.");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Written next to its final name first, so a full disk never leaves half a picture behind.
void writeAll(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  const fs::path partial = path.string() + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      std::error_code ignored;
      fs::remove(partial, ignored);
      throw std::runtime_error("Could not save the photo.");
    }
  }
  fs::rename(partial, path);
}

fs::path photoPath() {
  static std::atomic<int> serial{0};
  const auto stamp = std::chrono::system_clock::now().time_since_epoch() / std::chrono::milliseconds(1);
  return applicationSupportDirectory() / "profile_photos" /
         ("avatar-" + std::to_string(stamp) + "-" + std::to_string(++serial) + ".jpg");
}

}  // namespace

async::Task<std::string> ProfilePhotoPicker::prepare(std::string file, PhotoPickOptions options) {
  auto worker = std::make_shared<async::Worker>("profile photo");
  const fs::path target = photoPath();
  auto job = [file, options, target] {
    const std::string jpeg = docs::scaledJpeg(readAll(file), options.maxWidth, options.quality);
    writeAll(target, jpeg);
    return target.string();
  };
  co_return co_await worker->run(job);
}

async::Task<std::optional<std::string>> ProfilePhotoPicker::pick(PhotoPickOptions options) {
  OpenFileOptions dialog{.title = "Choose profile image",
                         .typeGroups = {{.label = "Images", .extensions = {"jpg", "jpeg", "png", "webp"},
                                         .mimeTypes = {"image/jpeg", "image/png", "image/webp"}}}};
  const std::optional<std::string> file = co_await FileDialogs::openFile(std::move(dialog));
  if (!file) co_return std::nullopt;
  co_return co_await prepare(*file, options);
}
