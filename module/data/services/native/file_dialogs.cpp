#include "data/services/native/file_dialogs.hpp"

#include "data/services/native/native_bytes.hpp"
#include "embedding/channel_registry.hpp"

namespace {

using json = nlohmann::json;

const engine::MethodChannel& fileDialogsChannel() {
  static const engine::MethodChannel value{FileDialogs::kChannel};
  return value;
}

json typeGroups(const std::vector<FileTypeGroup>& groups) {
  json list = json::array();
  for (const auto& group : groups) {
    list.push_back({{"label", group.label}, {"extensions", group.extensions}, {"mimeTypes", group.mimeTypes}});
  }
  return list;
}

json openArguments(const OpenFileOptions& options) {
  json arguments{{"acceptedTypeGroups", typeGroups(options.typeGroups)}};
  if (!options.title.empty()) arguments["title"] = options.title;
  if (options.initialDirectory) arguments["initialDirectory"] = *options.initialDirectory;
  if (options.confirmButtonText) arguments["confirmButtonText"] = *options.confirmButtonText;
  return arguments;
}

json saveArguments(const SaveFileOptions& options) {
  json arguments{{"acceptedTypeGroups", typeGroups(options.typeGroups)}, {"suggestedName", options.suggestedName}};
  if (!options.title.empty()) arguments["title"] = options.title;
  if (options.initialDirectory) arguments["initialDirectory"] = *options.initialDirectory;
  return arguments;
}

std::optional<std::string> optionalPath(const json& answer) {
  if (!answer.is_string() || answer.get_ref<const std::string&>().empty()) return std::nullopt;
  return answer.get<std::string>();
}

}  // namespace

async::Task<std::optional<std::string>> FileDialogs::openFile(OpenFileOptions options) {
  co_return optionalPath(co_await fileDialogsChannel().invoke("openFile", openArguments(options)));
}

async::Task<std::vector<std::string>> FileDialogs::openFiles(OpenFileOptions options) {
  auto answer = co_await fileDialogsChannel().invoke("openFiles", openArguments(options));
  std::vector<std::string> paths;
  if (answer.is_array()) {
    for (const auto& path : answer) {
      if (path.is_string()) paths.push_back(path.get<std::string>());
    }
  }
  co_return paths;
}

async::Task<std::optional<std::string>> FileDialogs::chooseDirectory(std::string title) {
  json arguments = json::object();
  if (!title.empty()) arguments["title"] = title;
  co_return optionalPath(co_await fileDialogsChannel().invoke("getDirectoryPath", arguments));
}

async::Task<std::optional<std::string>> FileDialogs::saveLocation(SaveFileOptions options) {
  co_return optionalPath(co_await fileDialogsChannel().invoke("getSavePath", saveArguments(options)));
}

async::Task<std::optional<std::string>> FileDialogs::saveBytes(std::string bytes, SaveFileOptions options) {
  json arguments = saveArguments(options);
  arguments["bytes"] = encodeNativeBytes(bytes);
  co_return optionalPath(co_await fileDialogsChannel().invoke("saveFile", std::move(arguments)));
}
