/*
 * Answers file dialog requests with the paths the user picked. Each method builds a chooser
 * request from the arguments, suspends in runChooser until the dialog has been answered, and
 * shapes the resulting list of paths into JSON. Only saveFile goes on to write a file.
 */
#include "file_selector/file_selector_plugin.hpp"

#include <memory>

#include "support/dialogs.hpp"
#include "support/native_service.hpp"

namespace {

constexpr const char* kChannel = "tavrin/file_selector";

class FileSelector {
 public:
  explicit FileSelector(GtkWidget* view) : view_(view) {}

  // self, method and arguments are taken by value, so the coroutine owns them while a dialog is
  // open and view_ stays valid even if the service is released elsewhere meanwhile.
  static async::Task<plugins::json> handle(std::shared_ptr<FileSelector> self, std::string method,
                                           plugins::json arguments) {
    if (method == "openFile" || method == "openFiles") {
      auto request = plugins::chooserRequest(arguments, GTK_FILE_CHOOSER_ACTION_OPEN,
                                             method == "openFile" ? "Open File" : "Open Files");
      request.multiple = method == "openFiles";
      auto paths = co_await plugins::runChooser(std::move(request), self->view_.window());
      // openFiles answers with an array even when nothing was picked, while openFile answers with
      // a single path or null.
      if (method == "openFiles") co_return plugins::json(paths);
      co_return paths.empty() ? plugins::json(nullptr) : plugins::json(paths.front());
    }
    if (method == "getDirectoryPath") {
      auto request = plugins::chooserRequest(arguments, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "Choose Folder");
      auto paths = co_await plugins::runChooser(std::move(request), self->view_.window());
      co_return paths.empty() ? plugins::json(nullptr) : plugins::json(paths.front());
    }
    if (method == "getSavePath" || method == "saveFile") {
      // "saveFile" also writes the given bytes to the chosen place.
      std::string bytes;
      // Read before the dialog opens, so a request without usable bytes fails without asking the
      // user for a place.
      if (method == "saveFile") bytes = plugins::requireBytes(arguments, "bytes");
      auto request = plugins::chooserRequest(arguments, GTK_FILE_CHOOSER_ACTION_SAVE, "Save File");
      auto paths = co_await plugins::runChooser(std::move(request), self->view_.window());
      if (paths.empty()) co_return nullptr;
      if (method == "saveFile") plugins::writeFile(paths.front(), bytes);
      co_return paths.front();
    }
    plugins::failUnknownMethod(kChannel, method);
  }

 private:
  plugins::ViewRef view_;
};

}  // namespace

void tavrin_file_selector_plugin_register_with_registrar(TavrinPluginRegistrar* registrar) {
  GtkWidget* view = tavrin_plugin_registrar_get_view(registrar);
  plugins::registerService(registrar, kChannel, std::make_shared<FileSelector>(view));
}
