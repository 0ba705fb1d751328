#pragma once
// A small pull parser for the XML parts of office files. It reads in place, allocates nothing per element,
// and knows only the five predefined entities and character references: a document type declaration
// (and with it every entity expansion trick) is refused.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace docs {

class XmlScanner {
 public:
  enum class Event { start, end, text, done };

  // `part` names the part in failure messages.
  XmlScanner(std::string_view xml, std::string_view part);

  Event next();
  // The local name (without a namespace prefix) of the element just started or ended.
  std::string_view name() const { return name_; }
  // For a start: the element closes itself (its end event comes next).
  bool selfClosing() const { return selfClosing_; }
  // An attribute of the element just started, by local name, still escaped; empty view when absent.
  std::string_view rawAttribute(std::string_view localName) const;
  bool hasAttribute(std::string_view localName) const;
  // The attribute unescaped.
  std::string attribute(std::string_view localName) const;
  // Appends the text just read, unescaped.
  void appendText(std::string& out) const;
  std::string_view rawText() const { return text_; }

  // Skips to the end of the element just started.
  void skipElement();

  [[noreturn]] void fail(std::string_view what) const;

 private:
  void readStart();

  std::string_view xml_;
  std::string_view part_;
  size_t at_ = 0;
  std::string_view name_;
  std::string_view text_;
  bool textIsCdata_ = false;
  bool selfClosing_ = false;
  bool pendingEnd_ = false;
  std::vector<std::pair<std::string_view, std::string_view>> attributes_;
};

// Appends `raw` with entities and character references replaced.
void appendUnescaped(std::string_view raw, std::string& out, std::string_view part);

}  // namespace docs
