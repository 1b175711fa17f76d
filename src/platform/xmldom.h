// A small XML document layer over pugixml with the operations the program relies on.
// Text is UTF-8. Whitespace-only text is dropped on parsing, CDATA reads as text, and no
// DTD or external entity is ever loaded. Text set on nodes is made safe for XML on the way
// in (xmlchars.h), so a saved document is always well-formed.
#pragma once
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

class XmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The encoding the text declares is one this machine cannot decode, or the bytes are not
// text in it.
class XmlEncodingError : public XmlError {
 public:
  using XmlError::XmlError;
};

class XMLNodeList;

// A handle to an element or text node of a document; cheap to copy. An empty handle stands
// for "none".
class XMLNode {
 public:
  XMLNode() = default;
  explicit XMLNode(pugi::xml_node n) : n_(n) {}
  explicit operator bool() const { return !n_.empty(); }
  bool operator==(const XMLNode& o) const { return n_ == o.n_; }

  std::string NodeName() const;   // as written, prefix included
  bool IsElement() const { return n_.type() == pugi::node_element; }
  bool HasAttribute(std::string_view Name) const;
  // nullopt when the attribute is absent (or was set to null).
  std::optional<std::string> Attribute(std::string_view Name) const;
  // nullopt removes the attribute: a null value names nothing.
  void SetAttribute(std::string_view Name, const std::optional<std::string>& Value);
  bool HasChildNodes() const;
  XMLNodeList ChildNodes() const;
  XMLNode FirstChild() const;
  XMLNode NextSibling() const;
  XMLNode ParentNode() const;   // the document node above the root; none above that
  // Text content when the element holds only text (text and CDATA joined); empty otherwise.
  std::string Text() const;
  void SetText(std::string_view Value);
  std::string NodeValue() const { return Text(); }
  XMLNode AddChild(std::string_view Name);
  // First child element with exactly that name, or none.
  XMLNode FindNode(std::string_view Name) const;

  pugi::xml_node raw() const { return n_; }

 private:
  pugi::xml_node n_;
};

// The child nodes of a node in document order. Indexing is constant time: the list is
// gathered once when it is made.
class XMLNodeList {
 public:
  XMLNodeList() = default;
  explicit XMLNodeList(pugi::xml_node parent);
  int Count() const { return static_cast<int>(nodes_.size()); }
  XMLNode Nodes(int i) const { return XMLNode(nodes_.at(static_cast<size_t>(i))); }
  XMLNode operator[](int i) const { return Nodes(i); }
  XMLNode First() const { return nodes_.empty() ? XMLNode() : XMLNode(nodes_.front()); }
  XMLNode FindNode(std::string_view Name) const;

 private:
  pugi::xml_node parent_;
  std::vector<pugi::xml_node> nodes_;
};

class TXMLDocument {
 public:
  TXMLDocument();
  ~TXMLDocument();
  TXMLDocument(const TXMLDocument&) = delete;
  TXMLDocument& operator=(const TXMLDocument&) = delete;

  // With a path, a later SetActive(true) loads that file; empty detaches from any file.
  void SetFileName(const std::string& Path) { fileName_ = Path; }
  const std::string& FileName() const { return fileName_; }

  // The document text: while active, the current DOM serialised (declaration and indent
  // per the settings); while inactive, the text that the next activation parses.
  std::string XML() const;
  void SetXML(std::string Text);
  void ClearXML();

  bool Active() const { return active_; }
  // true parses FileName or else the XML text (an empty text gives an empty document);
  // text that is not well-formed throws XmlError, and so does text that is not UTF-8 (or
  // UTF-16/32 with a mark) or that holds a character XML forbids, raw or as a reference.
  // Text whose declaration names another encoding is decoded by it; XmlEncodingError when
  // that cannot be done. false drops the DOM.
  void SetActive(bool Value);

  void SetVersion(std::string v) { version_ = std::move(v); }
  void SetEncoding(std::string v) { encoding_ = std::move(v); }
  void SetStandAlone(std::string v) { standalone_ = std::move(v); }
  void SetNodeIndentStr(std::string v) { indent_ = std::move(v); }
  // Encoding named by the declaration of the parsed text ("UTF-8" when none was given).
  const std::string& ParsedEncoding() const { return parsedEncoding_; }

  // A new element, not yet in the document. With a namespace URI, the element carries the
  // xmlns declaration, so that elements added below it belong to that namespace.
  XMLNode CreateElement(std::string_view Name, std::string_view NamespaceURI = {});
  XMLNode DocumentElement() const;
  void SetDocumentElement(XMLNode Node);

  // Writes the document text to Path, replacing the file. Throws XmlError on failure.
  void SaveToFile(const std::string& Path) const;

 private:
  void Parse(std::string Bytes);
  void DropDom();
  std::string Serialize() const;
  void Serialize(pugi::xml_writer& Out) const;

  std::string source_;  // the parsed text, which the DOM's names and values point into
  std::unique_ptr<pugi::xml_document> doc_;
  std::string fileName_;
  std::string text_;
  bool active_ = false;
  std::string version_ = "1.0", encoding_, standalone_, indent_ = "  ";
  std::string parsedEncoding_;
  pugi::xml_node pending_;  // element created but not yet made the document element
};
