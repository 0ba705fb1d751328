/*
 * Works out where a business's database file lies and prepares the connection that opens it. A
 * schema name becomes a file name through databaseFileName, and openConnection joins that name to
 * a folder inside a closure it hands to the connection. The folder is therefore looked up, and by
 * default created, only when the closure runs, and a folder that cannot be made throws there.
 */
#include "data/database/app_database_connection.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

#include "data/database/local_store_setup.hpp"

std::string applicationSupportPath() { return dataFilePath(g_get_user_data_dir(), TAVRIN_APPLICATION_ID); }

std::string dataFilePath(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.empty() && path.back() != G_DIR_SEPARATOR) path += G_DIR_SEPARATOR;
  path += name;
  return path;
}

bool dataFileMayExist(const std::string& file) {
  GStatBuf info;
  // Only ENOENT and ENOTDIR prove absence; a permission error, for example, still answers true.
  // errno is meaningful only once g_stat has failed, hence the order.
  return g_stat(file.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

std::filesystem::path applicationSupportDirectory() { return makeDataFolder(applicationSupportPath()); }

std::filesystem::path makeDataFolder(const std::string& folder) {
  // An existing folder counts as success and keeps its permissions; the mode applies only to
  // directories made here.
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    throw std::runtime_error(
        fmt::format("The application-support directory {} cannot be created: {}", folder, std::strerror(errno)));
  }
  return folder;
}

std::string databaseFileName(std::string_view schemaName) {
  auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!schemaName.empty() && isSpace(schemaName.front())) schemaName.remove_prefix(1);
  while (!schemaName.empty() && isSpace(schemaName.back())) schemaName.remove_suffix(1);
  std::string part;
  // Set while the last character written stands for a replaced run: "Acme  Ltd-2" gives
  // "acme_ltd_2". A literal underscore clears it, so "a_-b" gives "a__b".
  bool inRun = false;
  for (char c : schemaName) {
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower == '_') {
      part += lower;
      inRun = false;
    } else if (!inRun) {
      part += '_';
      inRun = true;
    }
  }
  // Only a blank name gets here empty; "--" has already become "_".
  if (part.empty()) part = "public";
  return "tavrin_" + part + ".db";
}

std::unique_ptr<sql::BackgroundConnection> openConnection(std::string fileName,
                                                          std::function<std::filesystem::path()> folder) {
  sql::ConnectionOptions options;
  options.resolveFile = [fileName = std::move(fileName), folder = std::move(folder)] { return folder() / fileName; };
  options.setupStatement = kLocalStoreSetup;
  options.workerName = "local database";
  return std::make_unique<sql::BackgroundConnection>(std::move(options));
}
