#pragma once
// Image references in their three forms: the storage path the server keeps (products/abc.jpg), the
// absolute address an image view loads, and a local file the program picked or saved that has not been
// uploaded yet.
//
// Local are file:// addresses, and plain paths only of files the program itself picked or saved
// (`rememberLocalFile`): a path read from the server ("/home/…") never makes an image view read the disk.
// Keep a local reference that must outlive the run (a picked image waiting for its upload) in its file://
// form. The conversions never fail.

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class MediaUrl {
 public:
  // The address an image view loads; the local file unchanged; none for none or blank.
  static std::optional<std::string> toDisplayUrl(const nlohmann::json& value);
  static std::optional<std::string> toDisplayUrl(std::string_view text);
  static std::optional<std::string> toDisplayUrl(const std::string& text) { return toDisplayUrl(std::string_view(text)); }
  static std::optional<std::string> toDisplayUrl(const char* text) { return toDisplayUrl(std::string_view(text)); }
  // A list's items through `toDisplayUrl`, those giving none dropped; anything but a list gives none.
  static std::vector<std::string> toDisplayUrls(const nlohmann::json& value);
  // The path below the server's media folder, percent-decoded; none for none or blank.
  static std::optional<std::string> toStoragePath(const nlohmann::json& value);
  static std::optional<std::string> toStoragePath(std::string_view text);
  static std::optional<std::string> toStoragePath(const std::string& text) { return toStoragePath(std::string_view(text)); }
  static std::optional<std::string> toStoragePath(const char* text) { return toStoragePath(std::string_view(text)); }
  // A list's items through `toStoragePath`, those giving none or "" dropped.
  static std::vector<std::string> toStoragePaths(const nlohmann::json& value);

  // A file:// address, or the path of a file the program picked or saved.
  static bool isLocalFilePath(std::string_view text);
  // The file path of a file:// address (the text after "file://" when it cannot be read as one); any other
  // text trimmed; none for none or blank.
  static std::optional<std::string> toLocalFilePath(std::optional<std::string_view> text);

  // Marks a file the program picked or saved (its path, or its file:// address) as local until it is forgotten.
  static void rememberLocalFile(std::string_view path);
  static void forgetLocalFile(std::string_view path);
  // Forgets every file (tests).
  static void resetLocalFiles();

 private:
  static std::string baseUrl();
};
