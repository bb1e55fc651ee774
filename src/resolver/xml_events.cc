/*
 * Runs a document through expat and hands element starts and ends to an XmlHandler. parseXml first
 * rewrites the text with preprocess; during XML_Parse the callbacks then share one State, whose
 * stacks of names and texts grow and shrink together. Character data goes to the innermost open
 * element, so an element's text leaves out that of its children.
 */
#include "resolver/xml_events.h"

#include <expat.h>

namespace vantle::resolver {

std::string xmlTrim(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  const auto b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

namespace {

struct State {
  XmlHandler* handler;
  std::vector<std::string> path;
  std::vector<std::string> text;
};

void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char** attrs) {
  auto* s = static_cast<State*>(user);
  s->path.emplace_back(name);
  s->text.emplace_back();
  std::map<std::string, std::string> a;
  // expat passes names and values in turn and ends the array with a null pointer.
  for (int i = 0; attrs[i]; i += 2) a[attrs[i]] = attrs[i + 1];
  s->handler->start(s->path, a);
}

void XMLCALL onEnd(void* user, const XML_Char*) {
  auto* s = static_cast<State*>(user);
  // The handler runs before the pops, so the path still ends with the closing element.
  s->handler->end(s->path, s->text.back());
  s->path.pop_back();
  s->text.pop_back();
}

// expat may deliver one text in several pieces, hence the append; for "a<b/>c" the outer element
// collects "ac".
void XMLCALL onText(void* user, const XML_Char* data, int len) {
  auto* s = static_cast<State*>(user);
  if (!s->text.empty()) s->text.back().append(data, static_cast<std::size_t>(len));
}

// HTML entities that are no XML entities, as found in published POMs.
struct Entity {
  std::string_view name;
  std::string_view utf8;
};
constexpr Entity kEntities[] = {
    {"nbsp", "\xC2\xA0"},       {"copy", "\xC2\xA9"},      {"reg", "\xC2\xAE"},
    {"trade", "\xE2\x84\xA2"},  {"eacute", "\xC3\xA9"},    {"egrave", "\xC3\xA8"},
    {"auml", "\xC3\xA4"},       {"ouml", "\xC3\xB6"},      {"uuml", "\xC3\xBC"},
    {"szlig", "\xC3\x9F"},      {"mdash", "\xE2\x80\x94"}, {"ndash", "\xE2\x80\x93"},
    {"hellip", "\xE2\x80\xA6"}, {"laquo", "\xC2\xAB"},     {"raquo", "\xC2\xBB"},
    {"middot", "\xC2\xB7"},
};

// Without a declaration expat rejects entities such as &nbsp;, so their UTF-8 bytes are put in
// before it sees the text.
std::string preprocess(std::string_view doc) {
  if (doc.substr(0, 3) == "\xEF\xBB\xBF") doc.remove_prefix(3);
  std::string out;
  out.reserve(doc.size());
  std::size_t i = 0;
  while (i < doc.size()) {
    const auto amp = doc.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(doc.substr(i));
      break;
    }
    out.append(doc.substr(i, amp - i));
    i = amp + 1;
    const auto semi = doc.find(';', i);
    bool replaced = false;
    // The longest names in the table have 6 letters, so the limit passes them all and skips the
    // lookup when the next semicolon is far away.
    if (semi != std::string_view::npos && semi - i <= 8) {
      const auto name = doc.substr(i, semi - i);
      for (const auto& e : kEntities) {
        if (e.name == name) {
          out.append(e.utf8);
          i = semi + 1;
          replaced = true;
          break;
        }
      }
    }
    // Only the ampersand is copied and i stands right behind it, so "&amp;" reaches expat
    // unchanged and an "&" further on is examined in its own turn.
    if (!replaced) out += '&';
  }
  return out;
}

}  // namespace

std::optional<std::string> parseXml(std::string_view document, XmlHandler& handler) {
  const std::string text = preprocess(document);
  // The declared encoding is ignored: POM files are read as UTF-8.
  XML_Parser p = XML_ParserCreate("UTF-8");
  State state{&handler, {}, {}};
  XML_SetUserData(p, &state);
  XML_SetElementHandler(p, &onStart, &onEnd);
  XML_SetCharacterDataHandler(p, &onText);
  std::optional<std::string> error;
  if (XML_Parse(p, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_ERROR) {
    // expat counts columns from 0, hence the + 1. The position refers to the preprocessed text and
    // must be read before the parser is freed.
    error = std::string(XML_ErrorString(XML_GetErrorCode(p))) + " at line " +
            std::to_string(XML_GetCurrentLineNumber(p)) + ", column " +
            std::to_string(XML_GetCurrentColumnNumber(p) + 1);
  }
  XML_ParserFree(p);
  return error;
}

}  // namespace vantle::resolver
