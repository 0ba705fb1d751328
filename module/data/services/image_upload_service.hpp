#pragma once
// A product's images, sent to the server one file at a time, and deleted again.
//
// Uploading needs the server: a product that exists only on this device (a negative identifier, not yet
// synced) is refused before anything is sent.

#include <cstdint>
#include <string>

#include "async/task.hpp"

class ApiService;

class ImageUploadService {
 public:
  static constexpr const char* kNotSynced =
      "This product has not synced to the server yet. Please wait for it to sync (check the sync status "
      "indicator) before uploading images.";

  explicit ImageUploadService(ApiService& api) : api_(api) {}

  // The display address of the uploaded image. Fails with "Error uploading image: " and the reason.
  async::Task<std::string> uploadProductImage(std::int64_t productId, std::string filePath);
  // Fails with "Error deleting image: " and the reason.
  async::Task<void> deleteImage(std::string imageUrl);

 private:
  ApiService& api_;
};
