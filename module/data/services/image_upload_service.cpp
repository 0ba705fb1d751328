#include "data/services/image_upload_service.hpp"

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "async/loop.hpp"
#include "core/utils/json.hpp"
#include "data/services/answered_without_record.hpp"
#include "data/services/api_service.hpp"
#include "data/services/media_url.hpp"
#include "data/services/shared_decisions.hpp"

namespace {

// "product_<milliseconds since 1970>_<the file's own name>"
std::string uploadFileName(const std::string& filePath) {
  const auto now = async::Loop::current().wallNow().time_since_epoch();
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  return "product_" + std::to_string(milliseconds) + "_" + std::filesystem::path(filePath).filename().string();
}

}  // namespace

async::Task<std::string> ImageUploadService::uploadProductImage(std::int64_t productId, std::string filePath) {
  if (productId < 0) throw std::runtime_error(kNotSynced);
  try {
    net::Multipart form;
    form.file("image", filePath, uploadFileName(filePath));
    ApiCall call;
    // The transport names the form's boundary in this header.
    call.options.headers.set("Content-Type", "multipart/form-data");
    // Built before the await: GCC 12 cannot keep a literal of an awaited expression in the coroutine frame.
    std::string path = "/api/products/image-upload/product/" + std::to_string(productId) + "/";
    // The upload is a decision named by the image's bytes: pressed again after a lost answer it is a retry.
    // A success without the image's address may have stored it: read before the decision is settled, so the
    // same image sent again goes under the same key.
    std::optional<std::string> url;
    std::function<void(const ApiResponse&)> check = [&url](const ApiResponse& answer) {
      if (answer.status != 200 && answer.status != 201) return;
      if (answer.data.is_object() && answer.data.contains("url")) url = MediaUrl::toDisplayUrl(nlohmann::json(answer.data["url"]));
      if (!url) throw AnsweredWithoutRecord(answer.status, "Upload response did not include an image URL");
    };
    auto response = co_await sendDecided(api_, net::Method::post, std::move(path), std::move(form), std::nullopt, std::move(call),
                                         std::move(check));
    if (response.status != 200 && response.status != 201) {
      throw std::runtime_error("Failed to upload image: " + std::to_string(response.status));
    }
    co_return *url;
  } catch (const std::exception& error) {
    throw std::runtime_error(std::string("Error uploading image: ") + error.what());
  }
}

async::Task<void> ImageUploadService::deleteImage(std::string imageUrl) {
  try {
    nlohmann::json body{{"url", imageUrl}};
    std::string path = "/api/products/delete-image/";
    co_await api_.post(std::move(path), std::move(body));
  } catch (const std::exception& error) {
    throw std::runtime_error(std::string("Error deleting image: ") + error.what());
  }
}
