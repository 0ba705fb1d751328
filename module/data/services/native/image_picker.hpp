#pragma once
// Pictures chosen in the file dialog and made ready to send: each is read, turned upright, scaled to fit
// the given limits and saved again as a JPEG of the given quality, on a worker (never the UI thread).
// Without any limit a picture is handed over as the file holds it.
//
//   const ImagePickOptions options{.maxWidth = 1600, .quality = 85};
//   std::vector<PickedImage> photos = co_await ImagePicker::pickImages(options);

#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/services/native/file_dialogs.hpp"

struct ImagePickOptions {
  std::optional<int> maxWidth = {};
  std::optional<int> maxHeight = {};
  std::optional<int> quality = {};  // 1 to 100
  std::string title = "Choose a photo";
};

struct PickedImage {
  std::string path;   // the chosen file
  std::string name;   // its own name; a re-encoded picture's ends in ".jpg"
  std::string mimeType;
  std::string bytes;
};

class ImagePicker {
 public:
  // The file dialog's options: one "Images" group of JPEG, PNG and WebP files.
  static OpenFileOptions dialogOptions(const ImagePickOptions& options);

  // None when the dialog was cancelled. A file that is no picture fails with a readable message.
  static async::Task<std::optional<PickedImage>> pickImage(ImagePickOptions options);
  // Several at once, in the order chosen; empty when the dialog was cancelled.
  static async::Task<std::vector<PickedImage>> pickImages(ImagePickOptions options);

  // The same for files already chosen.
  static async::Task<std::vector<PickedImage>> prepare(std::vector<std::string> files, ImagePickOptions options);
  // What `prepare` does to one file, on the calling thread.
  static PickedImage prepareNow(const std::string& file, const ImagePickOptions& options);
};
