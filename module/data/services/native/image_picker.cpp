#include "data/services/native/image_picker.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "async/worker.hpp"
#include "core/utils/text.hpp"
#include "docs/error.hpp"
#include "docs/image.hpp"

namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Could not read the photo.");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string mimeTypeOf(const fs::path& name) {
  const std::string extension = lowerText(name.extension().string());
  if (extension == ".png") return "image/png";
  if (extension == ".webp") return "image/webp";
  if (extension == ".gif") return "image/gif";
  return "image/jpeg";
}

}  // namespace

OpenFileOptions ImagePicker::dialogOptions(const ImagePickOptions& options) {
  return OpenFileOptions{.title = options.title,
                         .typeGroups = {{.label = "Images",
                                         .extensions = {"jpg", "jpeg", "png", "webp"},
                                         .mimeTypes = {"image/jpeg", "image/png", "image/webp"}}}};
}

PickedImage ImagePicker::prepareNow(const std::string& file, const ImagePickOptions& options) {
  const fs::path path(file);
  PickedImage picked{.path = file, .name = path.filename().string(), .mimeType = mimeTypeOf(path), .bytes = readAll(file)};
  if (!options.maxWidth && !options.maxHeight && !options.quality) return picked;
  const docs::JpegScaling scaling{.maxWidth = options.maxWidth.value_or(0),
                                  .maxHeight = options.maxHeight.value_or(0),
                                  .quality = options.quality.value_or(100)};
  try {
    picked.bytes = docs::scaledJpeg(picked.bytes, scaling);
  } catch (const docs::DocumentError& error) {
    throw std::runtime_error(path.filename().string() + ": " + error.what());
  }
  picked.name = path.stem().string() + ".jpg";
  picked.mimeType = "image/jpeg";
  return picked;
}

async::Task<std::vector<PickedImage>> ImagePicker::prepare(std::vector<std::string> files, ImagePickOptions options) {
  if (files.empty()) co_return std::vector<PickedImage>{};
  auto worker = std::make_shared<async::Worker>("image picker");
  auto job = [files = std::move(files), options = std::move(options)] {
    std::vector<PickedImage> pictures;
    for (const std::string& file : files) pictures.push_back(prepareNow(file, options));
    return pictures;
  };
  co_return co_await worker->run(job);
}

async::Task<std::optional<PickedImage>> ImagePicker::pickImage(ImagePickOptions options) {
  OpenFileOptions dialog = dialogOptions(options);
  const std::optional<std::string> file = co_await FileDialogs::openFile(std::move(dialog));
  if (!file) co_return std::nullopt;
  std::vector<std::string> files{*file};
  std::vector<PickedImage> pictures = co_await prepare(std::move(files), std::move(options));
  co_return std::move(pictures.front());
}

async::Task<std::vector<PickedImage>> ImagePicker::pickImages(ImagePickOptions options) {
  OpenFileOptions dialog = dialogOptions(options);
  std::vector<std::string> files = co_await FileDialogs::openFiles(std::move(dialog));
  co_return co_await prepare(std::move(files), std::move(options));
}
