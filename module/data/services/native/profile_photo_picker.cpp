#include "data/services/native/profile_photo_picker.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "async/worker.hpp"
#include "data/database/app_database_connection.hpp"
#include "data/services/native/image_picker.hpp"

namespace {

namespace fs = std::filesystem;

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

async::Task<std::optional<std::string>> ProfilePhotoPicker::pick(PhotoPickOptions options) {
  ImagePickOptions scaling{.maxWidth = options.maxWidth, .quality = options.quality, .title = "Choose profile image"};
  std::optional<PickedImage> photo = co_await ImagePicker::pickImage(std::move(scaling));
  if (!photo) co_return std::nullopt;
  auto worker = std::make_shared<async::Worker>("profile photo");
  auto save = [bytes = std::move(photo->bytes), target = photoPath()] {
    writeAll(target, bytes);
    return target.string();
  };
  co_return co_await worker->run(std::move(save));
}
