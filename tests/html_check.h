// A small structural check of an HTML page as the HTML writer makes it:
// the doctype, every tag well formed with quoted attributes, elements
// properly nested and closed, no stray "<" or "&" in text, unique ids, the
// head before the body with one title.  Returns the first problem found,
// or an empty text.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

// Walks the page once, with i at the next unread byte and a stack of the names of open elements.
// Text moves i byte by byte; a tag is parsed by running j ahead, and i follows only once the tag
// is accepted, so "at byte" gives the start of the faulty tag or entity. Problems return at once,
// while the title count and the body flag are judged after the last byte.
inline std::string CheckHtmlStructure(std::string_view page) {
  static const std::set<std::string> kVoid = {"meta", "img", "br", "hr", "link", "input", "wbr"};
  const std::string_view doctype = "<!DOCTYPE html>\n";
  // substr shortens its result to what is there, so an empty or cut-off page simply compares
  // unequal.
  if (page.substr(0, doctype.size()) != doctype) return "does not begin with the doctype";
  std::size_t i = doctype.size();
  std::vector<std::string> open;
  std::set<std::string> ids;
  int titles = 0;
  bool sawBody = false, sawHead = false;
  // Lower case only: <P> yields an empty name and is reported as a '<' that begins no tag.
  auto isName = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; };
  auto where = [&] { return " at byte " + std::to_string(i); };
  while (i < page.size()) {
    const char c = page[i];
    if (c == '&') {
      const std::size_t semi = page.find(';', i);
      // The distance limit keeps a bare '&' from pairing with a semicolon far on in the text;
      // &#8217; has a distance of 6.
      if (semi == std::string_view::npos || semi - i > 10) return "a bare '&'" + where();
      const std::string_view ent = page.substr(i + 1, semi - i - 1);
      static const std::set<std::string_view> kNamed = {"amp", "lt", "gt", "quot", "apos"};
      // Decimal digits only, at least one: "&#;" and "&#x27;" are both reported as unknown.
      const bool numeric = ent.size() > 1 && ent[0] == '#' &&
                           ent.find_first_not_of("0123456789", 1) == std::string_view::npos;
      if (!numeric && kNamed.count(ent) == 0) return "unknown entity &" + std::string(ent) + ";";
      i = semi + 1;
      continue;
    }
    if (c != '<') {
      ++i;
      continue;
    }
    const bool closing = i + 1 < page.size() && page[i + 1] == '/';
    std::size_t j = i + (closing ? 2 : 1);
    std::string name;
    while (j < page.size() && isName(page[j])) name += page[j++];
    if (name.empty()) return "a '<' that begins no tag" + where();
    if (closing) {
      if (j >= page.size() || page[j] != '>') return "a malformed end tag </" + name + where();
      if (open.empty() || open.back() != name)
        return "</" + name + "> closes " +
               (open.empty() ? std::string("nothing") : "<" + open.back() + ">") + where();
      open.pop_back();
      i = j + 1;
      continue;
    }
    // Attributes: name, or name="value" with no '"' or '<' inside.
    for (;;) {
      while (j < page.size() && page[j] == ' ') ++j;
      if (j >= page.size()) return "a tag <" + name + " that never ends";
      if (page[j] == '>') break;
      std::string attr;
      while (j < page.size() && isName(page[j])) attr += page[j++];
      // '/' is no name character, so <br/> and <br /> are refused here.
      if (attr.empty()) return "a malformed attribute in <" + name + ">" + where();
      // A name without '=' is accepted as it stands.
      if (j < page.size() && page[j] == '=') {
        if (j + 1 >= page.size() || page[j + 1] != '"')
          return "an unquoted value of " + attr + " in <" + name + ">" + where();
        const std::size_t end = page.find('"', j + 2);
        if (end == std::string_view::npos) return "an attribute value that never ends";
        const std::string_view value = page.substr(j + 2, end - j - 2);
        if (value.find('<') != std::string_view::npos)
          return "a '<' in an attribute value" + where();
        // insert yields false in second when the id was already in the set.
        if (attr == "id" && !ids.insert(std::string(value)).second)
          return "the id " + std::string(value) + " twice";
        j = end + 1;
      }
      // Catches a="1"b="2"; at the end of the page the loop's next round reports the unfinished
      // tag.
      if (j < page.size() && page[j] != ' ' && page[j] != '>')
        return "attributes of <" + name + "> run together" + where();
    }
    if (name == "head") sawHead = true;
    if (name == "body") {
      if (!sawHead) return "the body before the head";
      sawBody = true;
    }
    if (name == "title") {
      ++titles;
      if (open.empty() || open.back() != "head") return "the title outside the head";
    }
    if (name == "html" && !open.empty()) return "a nested <html>";
    if (open.empty() && name != "html") return "<" + name + "> outside <html>";
    i = j + 1;
    // The element is never pushed, since its end tag is skipped here too; 8 is the length of
    // "</style>".
    if (name == "style") {  // raw text up to its end tag
      const std::size_t end = page.find("</style>", i);
      if (end == std::string_view::npos) return "a <style> that never ends";
      i = end + 8;
      continue;
    }
    // Void elements stay off the stack, so an end tag such as </br> is a mismatch.
    if (kVoid.count(name) == 0) open.push_back(name);
  }
  if (!open.empty()) return "<" + open.back() + "> is never closed";
  if (titles != 1) return std::to_string(titles) + " titles";
  if (!sawBody) return "no body";
  return {};
}
