#pragma once
// The product form's image uploads: a batch runs one file after the other and keeps its progress and
// last failure in the state the form's images section shows. The state outlives the form.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/services/image_upload_service.hpp"
#include "providers/safe_state_notifier.hpp"
#include "state/providers.hpp"

struct ImageUploadState {
  bool isUploading = false;
  // Display addresses of the images uploaded or kept, in order.
  std::vector<std::string> uploadedUrls;
  // The last failure, as "Exception: " and its message.
  std::optional<std::string> error;

  struct Changes {
    std::optional<bool> isUploading = {};
    std::optional<std::vector<std::string>> uploadedUrls = {};
    std::optional<std::optional<std::string>> error = {};
  };
  ImageUploadState copyWith(Changes changes) const;
  bool operator==(const ImageUploadState&) const = default;
};

class ImageUploadNotifier : public SafeStateNotifier<ImageUploadState> {
 public:
  explicit ImageUploadNotifier(std::unique_ptr<ImageUploadService> service)
      : SafeStateNotifier(ImageUploadState{}), service_(std::move(service)) {}

  // The addresses uploaded in this batch; empty when a file failed (the batch stops there).
  async::Task<std::vector<std::string>> uploadProductImages(std::int64_t productId, std::vector<std::string> files);
  // Removes the image's address from `uploadedUrls`; a failure goes to the state.
  async::Task<void> deleteImage(std::string imageUrl);

 private:
  std::unique_ptr<ImageUploadService> service_;
};

// Lives for the whole process, over the one API client.
extern const state::StateNotifierProvider<ImageUploadNotifier> imageUploadProvider;
