/*
 * Implements the DOM layer: XMLNode and XMLNodeList wrap pugixml node handles, and TXMLDocument
 * holds either plain text (inactive) or a parsed DOM (active). Activation reads the file or takes
 * text_, and Parse works out the encoding, converts the bytes to UTF-8, rejects characters XML
 * forbids, and parses in place into source_, which must outlive doc_. Deactivation serialises the
 * DOM back into text_, so edits survive the round trip. Serialize writes a declaration built from
 * the settings or copied from the parsed one, then every other top-level node with indent_.
 */
#include "platform/xmldom.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/ansitext.h"
#include "platform/codepage.h"
#include "platform/fileread.h"
#include "platform/xmlchars.h"

namespace {

// CDATA counts as text, so Text() joins it with ordinary character data.
bool IsTextNode(pugi::xml_node n) {
  return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata;
}

// The encoding named by an XML declaration at the start of an 8-bit text, or empty.
std::string DeclaredEncoding(std::string_view bytes) {
  // Only a declaration at byte 0 counts; any leading blank gives empty. For `<?xml version="1.0"
  // encoding='ISO-8859-1'?>` the result is ISO-8859-1, and either quote works because the closing
  // quote must match the opening one.
  if (bytes.substr(0, 5) != "<?xml") return {};
  size_t end = bytes.find("?>");
  if (end == std::string_view::npos) return {};
  std::string_view decl = bytes.substr(0, end);
  size_t p = decl.find("encoding");
  if (p == std::string_view::npos) return {};
  p = decl.find_first_of("\"'", p);
  if (p == std::string_view::npos) return {};
  char q = decl[p];
  size_t e = decl.find(q, p + 1);
  if (e == std::string_view::npos) return {};
  return std::string(decl.substr(p + 1, e - p - 1));
}

// How the bytes of a document become the UTF-8 text that is parsed.
enum class TextForm { Utf8, Declared, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

// A byte-order mark decides; without one, zero bytes around the first "<" show wide text,
// and otherwise the declaration names the encoding.
TextForm DetectForm(std::string_view b, size_t& MarkLength, std::string& Declared) {
  // memcmp with an explicit length, because the signatures contain zero bytes that would end a C
  // string comparison.
  auto starts = [&](const char* sig, size_t n) { return b.size() >= n && std::memcmp(b.data(), sig, n) == 0; };
  MarkLength = 0;
  // MarkLength stays 0 for the UTF-8 mark, so it stays in the bytes passed on.
  if (starts("\xEF\xBB\xBF", 3)) return TextForm::Utf8;
  // UTF-32 is tested before UTF-16 because FF FE 00 00 also begins with the UTF-16LE mark FF FE.
  MarkLength = 4;
  if (starts("\xFF\xFE\0\0", 4)) return TextForm::Utf32LE;
  if (starts("\0\0\xFE\xFF", 4)) return TextForm::Utf32BE;
  MarkLength = 2;
  if (starts("\xFF\xFE", 2)) return TextForm::Utf16LE;
  if (starts("\xFE\xFF", 2)) return TextForm::Utf16BE;
  MarkLength = 0;
  // Without a mark, zero bytes beside the first "<" show the unit size; as above, the four-byte
  // forms go first because "<\0\0\0" also starts with "<\0".
  if (starts("<\0\0\0", 4)) return TextForm::Utf32LE;
  if (starts("\0\0\0<", 4)) return TextForm::Utf32BE;
  if (starts("<\0", 2)) return TextForm::Utf16LE;
  if (starts("\0<", 2)) return TextForm::Utf16BE;
  // Declared is filled only on this path, so text with a mark or zero bytes never reports a
  // declared encoding.
  Declared = DeclaredEncoding(b);
  // Text without zero bytes that claims UTF-16 was converted without its declaration.
  const std::string_view standard = StandardCharset(Declared);
  // Here the text has no zero bytes, so a declared UTF-16 name is read as UTF-8, the same as no
  // declaration.
  if (Declared.empty() || standard == "UTF-8" || standard == "UTF-16LE" || standard == "UTF-16BE")
    return TextForm::Utf8;
  // Any other declared encoding decides how the bytes read, also when they would happen to
  // be valid UTF-8.
  return TextForm::Declared;
}

// Collects serialised output into one string for the string form of Serialize.
struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

}  // namespace

// ---- XMLNode ------------------------------------------------------------------------------

std::string XMLNode::NodeName() const { return n_.name(); }

// pugixml needs a NUL-terminated name, so the view is copied; an empty attribute handle means it
// is absent.
bool XMLNode::HasAttribute(std::string_view Name) const {
  return !n_.attribute(std::string(Name).c_str()).empty();
}

std::optional<std::string> XMLNode::Attribute(std::string_view Name) const {
  pugi::xml_attribute a = n_.attribute(std::string(Name).c_str());
  if (a.empty()) return std::nullopt;
  return std::string(a.value());
}

// An existing attribute keeps its position and only its value changes; a new one goes last. The
// value passes through XmlSafe, so forbidden characters are stored as blanks.
void XMLNode::SetAttribute(std::string_view Name, const std::optional<std::string>& Value) {
  std::string name(Name);
  if (!Value) {
    n_.remove_attribute(name.c_str());
    return;
  }
  pugi::xml_attribute a = n_.attribute(name.c_str());
  if (a.empty()) a = n_.append_attribute(name.c_str());
  a.set_value(XmlSafe(*Value).c_str());
}

bool XMLNode::HasChildNodes() const { return !n_.first_child().empty(); }

// The list is a snapshot; children added or removed later are not reflected in it.
XMLNodeList XMLNode::ChildNodes() const { return XMLNodeList(n_); }

XMLNode XMLNode::FirstChild() const { return XMLNode(n_.first_child()); }

XMLNode XMLNode::NextSibling() const { return XMLNode(n_.next_sibling()); }

XMLNode XMLNode::ParentNode() const { return XMLNode(n_.parent()); }

// A text node gives its own value. An element gives its text and CDATA children joined, skipping
// comments, and empty as soon as a child element appears: `<a>x<![CDATA[y]]></a>` gives "xy",
// `<a>x<b/></a>` gives "".
std::string XMLNode::Text() const {
  if (IsTextNode(n_)) return n_.value();
  std::string r;
  for (pugi::xml_node c = n_.first_child(); c; c = c.next_sibling()) {
    if (IsTextNode(c))
      r += c.value();
    else if (c.type() == pugi::node_element)
      return {};
  }
  return r;
}

// Every child is removed, child elements included, before the single new text node is added.
void XMLNode::SetText(std::string_view Value) {
  while (pugi::xml_node c = n_.first_child()) n_.remove_child(c);
  n_.append_child(pugi::node_pcdata).set_value(XmlSafe(Value).c_str());
}

XMLNode XMLNode::AddChild(std::string_view Name) {
  return XMLNode(n_.append_child(std::string(Name).c_str()));
}

// Looks at direct children only, elements only, comparing the full name including any prefix,
// case-sensitively.
XMLNode XMLNode::FindNode(std::string_view Name) const {
  for (pugi::xml_node c = n_.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && Name == c.name()) return XMLNode(c);
  return {};
}

// ---- XMLNodeList --------------------------------------------------------------------------

XMLNodeList::XMLNodeList(pugi::xml_node parent) : parent_(parent) {
  // Declaration nodes are left out, so a document's list holds no `<?xml?>`; comments and
  // processing instructions stay.
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
    if (c.type() != pugi::node_declaration) nodes_.push_back(c);
}

// Searches the parent's current children, not the snapshot in nodes_.
XMLNode XMLNodeList::FindNode(std::string_view Name) const { return XMLNode(parent_).FindNode(Name); }

// ---- TXMLDocument -------------------------------------------------------------------------

TXMLDocument::TXMLDocument() = default;
TXMLDocument::~TXMLDocument() = default;

// While active, each call serialises the whole DOM again.
std::string TXMLDocument::XML() const { return active_ ? Serialize() : text_; }

// An active DOM is discarded without being serialised, so its edits are lost; the new text is
// parsed at the next activation.
void TXMLDocument::SetXML(std::string Text) {
  text_ = std::move(Text);
  if (active_) {
    active_ = false;
    DropDom();
  }
}

void TXMLDocument::ClearXML() { SetXML(std::string()); }

// Deactivating stores the serialised DOM, with the declaration settings applied, in text_ for the
// next activation.
void TXMLDocument::SetActive(bool Value) {
  if (!Value) {
    if (active_ && doc_) text_ = Serialize();
    DropDom();
    active_ = false;
    return;
  }
  if (active_) return;
  // A file name takes precedence over text_, which is then left as it is.
  if (!fileName_.empty()) {
    std::string bytes;
    switch (ReadWholeFile(fileName_, bytes)) {
      case TFileRead::Ok: break;
      case TFileRead::CannotOpen: throw XmlError("Cannot open file \"" + fileName_ + "\"");
      case TFileRead::CannotRead: throw XmlError("Cannot read file \"" + fileName_ + "\"");
    }
    Parse(std::move(bytes));
  } else {
    // While active the text is the DOM's, so the parse may take the text's buffer.
    Parse(std::exchange(text_, std::string()));
  }
  // Reached only when Parse did not throw, so a failed parse leaves the document inactive.
  active_ = true;
}

// doc_ is reset before source_ is freed because the DOM's strings point into source_; pending_ is
// cleared so that it cannot outlive its node.
void TXMLDocument::DropDom() {
  doc_.reset();
  // Assigning an empty string would keep the buffer; a swap gives it back.
  std::string().swap(source_);
  pending_ = pugi::xml_node();
}

void TXMLDocument::Parse(std::string Bytes) {
  // The old DOM goes first, so a failing parse leaves none behind.
  DropDom();
  auto doc = std::make_unique<pugi::xml_document>();
  // Reset on each parse. With a byte-order mark or wide text, declared stays empty, so even UTF-16
  // input reports "UTF-8".
  parsedEncoding_ = "UTF-8";
  // parse_declaration keeps the `<?xml?>` node, which Serialize copies when every declaration
  // setting is empty.
  const unsigned flags = pugi::parse_default | pugi::parse_declaration;
  // Empty bytes give an empty document without a root element; non-empty text without one throws
  // below.
  if (!Bytes.empty()) {
    size_t mark = 0;
    std::string declared;
    const TextForm form = DetectForm(Bytes, mark, declared);
    if (!declared.empty()) parsedEncoding_ = declared;
    if (form == TextForm::Declared) {
      TCharsetDecoder decoder(declared);
      if (!decoder.Valid()) throw XmlEncodingError("XML parse error: unknown encoding \"" + declared + "\"");
      std::string utf8;
      if (!decoder.Decode(Bytes, utf8))
        throw XmlEncodingError("XML parse error: the text is not " + declared);
      Bytes = std::move(utf8);
    } else if (form != TextForm::Utf8) {
      // For example, Utf32BE gives big = true and unit = 4; substr(mark) skips the byte-order
      // mark, and mark is 0 when zero bytes decided the form.
      const bool big = form == TextForm::Utf16BE || form == TextForm::Utf32BE;
      const size_t unit = form == TextForm::Utf16LE || form == TextForm::Utf16BE ? 2 : 4;
      std::string utf8;
      if (!WideToUtf8(std::string_view(Bytes).substr(mark), unit, big, utf8))
        throw XmlError("XML parse error: the text is not " + std::string(unit == 2 ? "UTF-16" : "UTF-32"));
      Bytes = std::move(utf8);
    }
    // The parser takes any bytes as text; what XML cannot carry must not get in.
    if (const size_t at = FindXmlCharFault(Bytes); at != std::string::npos)
      throw XmlError("XML parse error: invalid character at offset " + std::to_string(at));
    // Parsed in place: names and texts stay in this one buffer, which lives as long as the DOM.
    source_ = std::move(Bytes);
    const pugi::xml_parse_result res =
        doc->load_buffer_inplace(source_.data(), source_.size(), flags, pugi::encoding_utf8);
    // The local doc is destroyed by the throw, and doc_ is still null from DropDom, so nothing
    // points into the freed buffer.
    if (!res) {
      std::string().swap(source_);
      throw XmlError(std::string("XML parse error: ") + res.description() + " at offset " +
                     std::to_string(res.offset));
    }
    // For example, text holding only a declaration or a comment parses but has no root.
    if (!doc->document_element()) {
      std::string().swap(source_);
      throw XmlError("XML parse error: no root element");
    }
  }
  doc_ = std::move(doc);
}

std::string TXMLDocument::Serialize() const {
  StringWriter w;
  Serialize(w);
  return std::move(w.out);
}

void TXMLDocument::Serialize(pugi::xml_writer& Out) const {
  // Without a DOM nothing is written.
  if (!doc_) return;
  std::string decl;
  // The settings win. version_ starts as "1.0", so by default this branch writes `<?xml
  // version="1.0"?>`; the parsed declaration is copied only when all three settings are empty. The
  // bytes are always written as UTF-8.
  if (!version_.empty() || !encoding_.empty() || !standalone_.empty()) {
    decl = "<?xml";
    if (!version_.empty()) decl += " version=\"" + version_ + "\"";
    if (!encoding_.empty()) decl += " encoding=\"" + encoding_ + "\"";
    if (!standalone_.empty()) decl += " standalone=\"" + standalone_ + "\"";
    decl += "?>\n";
  } else if (pugi::xml_node d = doc_->first_child(); d.type() == pugi::node_declaration) {
    decl = "<?xml";
    for (pugi::xml_attribute a : d.attributes())
      decl += std::string(" ") + a.name() + "=\"" + a.value() + "\"";
    decl += "?>\n";
  }
  if (!decl.empty()) Out.write(decl.data(), decl.size());
  // Top-level comments and processing instructions are printed too, each indented with indent_.
  for (pugi::xml_node c = doc_->first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_declaration) continue;
    c.print(Out, indent_.c_str(), pugi::format_indent,
            pugi::encoding_utf8);
  }
}

// Without a DOM this makes an empty one and marks the document active without parsing. The new
// element is appended as the document element at once, replacing the old root and all it holds.
XMLNode TXMLDocument::CreateElement(std::string_view Name, std::string_view NamespaceURI) {
  if (!doc_) {
    doc_ = std::make_unique<pugi::xml_document>();
    active_ = true;
  }
  // A document has one root: the element made here becomes it.
  if (pugi::xml_node old = doc_->document_element()) doc_->remove_child(old);
  pugi::xml_node e = doc_->append_child(std::string(Name).c_str());
  // The URI becomes a default namespace declaration on the new element.
  if (!NamespaceURI.empty()) e.append_attribute("xmlns").set_value(std::string(NamespaceURI).c_str());
  pending_ = e;
  return XMLNode(e);
}

XMLNode TXMLDocument::DocumentElement() const {
  if (!doc_) return {};
  return XMLNode(doc_->document_element());
}

// Nothing happens without a DOM, with an empty handle, or when Node is already the root. Otherwise
// a copy is appended, so Node itself is not the new root.
void TXMLDocument::SetDocumentElement(XMLNode Node) {
  if (!doc_ || !Node) return;
  if (doc_->document_element() == Node.raw()) return;
  if (pugi::xml_node old = doc_->document_element()) doc_->remove_child(old);
  doc_->append_copy(Node.raw());
}

// The file is truncated first; inactive documents write text_ byte for byte, unparsed.
void TXMLDocument::SaveToFile(const std::string& Path) const {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  if (!out) throw XmlError("Cannot create file \"" + Path + "\"");
  if (active_) {
    // Straight into the file: a large document is never held as text as well.
    pugi::xml_writer_stream w(out);
    Serialize(w);
  } else {
    out.write(text_.data(), static_cast<std::streamsize>(text_.size()));
  }
  // Close flushes what is still buffered, so the stream state is checked only after it.
  out.close();
  if (!out) throw XmlError("Cannot write file \"" + Path + "\"");
}
