#pragma once
// Where a business's database file lies and how its background connection is opened.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "sql/database.hpp"

// The per-user application-support directory, $XDG_DATA_HOME/<application id>/, created when missing.
// Throws when it cannot be made.
std::filesystem::path applicationSupportDirectory();
// The same folder's path, neither made nor checked. It and the two below work on plain text: the start-up
// looks for the data files with them, without paging in the filesystem library's code for that alone.
std::string applicationSupportPath();
// `name` in `folder`.
std::string dataFilePath(const std::string& folder, std::string_view name);
// Whether a data file may be there: it exists, or it cannot be looked at (whoever opens it then reports why).
bool dataFileMayExist(const std::string& file);
// `folder`, made when missing for the user alone (mode 0700), as the application-support directory is.
// Throws when it cannot be made.
std::filesystem::path makeDataFolder(const std::string& folder);

// "tavrin_" + the schema name (trimmed, lower-cased, "public" when blank, each run of characters other than
// a-z, 0-9 and "_" replaced by one "_") + ".db". The result never holds a path separator.
std::string databaseFileName(std::string_view schemaName);

// A lazily opening background connection to `fileName` in the folder that `folder` gives (resolved on the
// worker when the first statement runs). Its setup statement is kLocalStoreSetup (local_store_setup.hpp).
std::unique_ptr<sql::BackgroundConnection> openConnection(
    std::string fileName, std::function<std::filesystem::path()> folder = applicationSupportDirectory);
