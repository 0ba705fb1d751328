/*
 * Splits XML text into start, end, text and done events, one for each call of next(), without
 * building a tree. The scanner keeps one position, at_, plus views into the caller's buffers for
 * names, text and attribute values, so both constructor arguments must outlive it. readStart()
 * gathers a whole start tag, and its attributes stay until the next start replaces them. Values
 * remain escaped until attribute() or appendText() passes them through appendUnescaped(). next()
 * does not count nesting; whoever reads the events does, as skipElement() shows.
 */
#include "docs/xml_scanner.hpp"

#include <charconv>
#include <cstring>

#include <fmt/format.h>

#include "docs/error.hpp"

namespace docs {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isNameEnd(char c) { return isSpace(c) || c == '>' || c == '/' || c == '='; }

// Cuts at the first colon, so "r:id" gives "id".
std::string_view localName(std::string_view name) {
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Expects a code point up to 0x10FFFF outside the surrogates, which appendUnescaped() checks. Six
// bits go into each trailing byte: 0x20AC becomes E2 82 AC.
void appendUtf8(uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

// One pass, and replaced text is not read again: "&amp;lt;" becomes "&lt;". Since `out` is
// appended to, it may already hold part of the text when this throws.
void appendUnescaped(std::string_view raw, std::string& out, std::string_view part) {
  size_t at = 0;
  while (at < raw.size()) {
    const size_t amp = raw.find('&', at);
    if (amp == std::string_view::npos) {
      out.append(raw.substr(at));
      return;
    }
    out.append(raw.substr(at, amp - at));
    const size_t semicolon = raw.find(';', amp);
    // Up to 11 characters fit between the two signs, enough for "#x10FFFF". With a semicolon that
    // near, the text between counts as an entity, so "a & b;" throws below.
    if (semicolon == std::string_view::npos || semicolon - amp > 12) {
      out += '&';  // a bare ampersand: kept as written
      at = amp + 1;
      continue;
    }
    const std::string_view entity = raw.substr(amp + 1, semicolon - amp - 1);
    if (entity == "lt") out += '<';
    else if (entity == "gt") out += '>';
    else if (entity == "amp") out += '&';
    else if (entity == "quot") out += '"';
    else if (entity == "apos") out += '\'';
    else if (entity.size() > 1 && entity[0] == '#') {
      const bool hex = entity[1] == 'x' || entity[1] == 'X';
      const std::string_view digits = entity.substr(hex ? 2 : 1);
      uint32_t code = 0;
      auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
      // from_chars stops at the first foreign character, so `end` must have reached the last
      // digit: "12z" fails here, as do no digits at all and a number past 32 bits. Surrogates have
      // no UTF-8 form.
      if (error != std::errc{} || end != digits.data() + digits.size() || code > 0x10FFFF ||
          (code >= 0xD800 && code <= 0xDFFF)) {
        throw DocumentError(fmt::format("The part {} has a bad character reference &{};", part, entity));
      }
      appendUtf8(code, out);
    } else {
      throw DocumentError(fmt::format("The part {} uses the undeclared entity &{};", part, entity));
    }
    at = semicolon + 1;
  }
}

XmlScanner::XmlScanner(std::string_view xml, std::string_view part) : xml_(xml), part_(part) {
  if (xml_.size() >= 3 && xml_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
}

void XmlScanner::fail(std::string_view what) const {
  throw DocumentError(fmt::format("The part {} is not well-formed XML ({})", part_, what));
}

XmlScanner::Event XmlScanner::next() {
  // The second half of a self-closing element: nothing is read, so name_ still holds its name.
  if (pendingEnd_) {
    pendingEnd_ = false;
    selfClosing_ = false;
    return Event::end;
  }
  while (true) {
    if (at_ >= xml_.size()) return Event::done;
    if (xml_[at_] != '<') {
      // Spaces between elements arrive as text too, and a comment or CDATA section splits a text
      // into several events, so a reader of content has to append them.
      const size_t lt = xml_.find('<', at_);
      const size_t end = lt == std::string_view::npos ? xml_.size() : lt;
      text_ = xml_.substr(at_, end - at_);
      textIsCdata_ = false;
      at_ = end;
      return Event::text;
    }
    const std::string_view rest = xml_.substr(at_);
    if (rest.starts_with("<?")) {
      const size_t end = xml_.find("?>", at_ + 2);
      if (end == std::string_view::npos) fail("unclosed processing instruction");
      at_ = end + 2;
      continue;
    }
    if (rest.starts_with("<!--")) {
      // Searching from past the four opening characters keeps their own dashes from counting
      // towards the close.
      const size_t end = xml_.find("-->", at_ + 4);
      if (end == std::string_view::npos) fail("unclosed comment");
      at_ = end + 3;
      continue;
    }
    if (rest.starts_with("<![CDATA[")) {
      const size_t end = xml_.find("]]>", at_ + 9);
      if (end == std::string_view::npos) fail("unclosed CDATA section");
      text_ = xml_.substr(at_ + 9, end - at_ - 9);
      textIsCdata_ = true;
      at_ = end + 3;
      return Event::text;
    }
    // Has to follow the comment and CDATA tests, since both begin with the same two characters.
    if (rest.starts_with("<!")) {
      throw DocumentError(fmt::format("The part {} has a document type declaration, which office files never have",
                                      part_));
    }
    if (rest.starts_with("</")) {
      size_t end = at_ + 2;
      while (end < xml_.size() && !isNameEnd(xml_[end])) ++end;
      name_ = localName(xml_.substr(at_ + 2, end - at_ - 2));
      const size_t gt = xml_.find('>', end);
      if (gt == std::string_view::npos) fail("unclosed end tag");
      at_ = gt + 1;
      return Event::end;
    }
    readStart();
    return Event::start;
  }
}

void XmlScanner::readStart() {
  attributes_.clear();
  size_t at = at_ + 1;
  const size_t size = xml_.size();
  while (at < size && !isNameEnd(xml_[at])) ++at;
  if (at == at_ + 1) fail("empty element name");
  name_ = localName(xml_.substr(at_ + 1, at - at_ - 1));
  selfClosing_ = false;
  while (true) {
    while (at < size && isSpace(xml_[at])) ++at;
    if (at >= size) fail("unclosed start tag");
    const char c = xml_[at];
    if (c == '>') {
      ++at;
      break;
    }
    if (c == '/') {
      if (at + 1 >= size || xml_[at + 1] != '>') fail("stray slash in a tag");
      selfClosing_ = true;
      at += 2;
      break;
    }
    const size_t nameStart = at;
    while (at < size && !isNameEnd(xml_[at])) ++at;
    const std::string_view attributeName = xml_.substr(nameStart, at - nameStart);
    while (at < size && isSpace(xml_[at])) ++at;
    if (at >= size || xml_[at] != '=' || attributeName.empty()) fail("attribute without a value");
    ++at;
    while (at < size && isSpace(xml_[at])) ++at;
    if (at >= size || (xml_[at] != '"' && xml_[at] != '\'')) fail("unquoted attribute value");
    const char quote = xml_[at];
    // Only the same quote ends the value, so the other kind and ">" may stand inside.
    const size_t valueEnd = xml_.find(quote, at + 1);
    if (valueEnd == std::string_view::npos) fail("unclosed attribute value");
    attributes_.emplace_back(localName(attributeName), xml_.substr(at + 1, valueEnd - at - 1));
    at = valueEnd + 1;
  }
  at_ = at;
  pendingEnd_ = selfClosing_;
}

// Absent and empty attributes look alike here; hasAttribute() tells them apart. Among equal local
// names the first wins.
std::string_view XmlScanner::rawAttribute(std::string_view name) const {
  for (const auto& [key, value] : attributes_)
    if (key == name) return value;
  return {};
}

bool XmlScanner::hasAttribute(std::string_view name) const {
  for (const auto& attribute : attributes_)
    if (attribute.first == name) return true;
  return false;
}

std::string XmlScanner::attribute(std::string_view name) const {
  std::string out;
  appendUnescaped(rawAttribute(name), out, part_);
  return out;
}

// CDATA is literal: "&amp;" there stays five characters.
void XmlScanner::appendText(std::string& out) const {
  if (textIsCdata_) {
    out.append(text_);
  } else {
    appendUnescaped(text_, out, part_);
  }
}

// Call it right after a start event; it consumes the matching end. For an element holding one
// self-closing child, depth goes 1, 2, 1 and 0, as such a child also yields both events.
void XmlScanner::skipElement() {
  if (selfClosing_) {
    next();
    return;
  }
  int depth = 1;
  while (depth > 0) {
    switch (next()) {
      case Event::start: ++depth; break;
      case Event::end: --depth; break;
      case Event::text: break;
      case Event::done: fail("unexpected end of the part");
    }
  }
}

}  // namespace docs
