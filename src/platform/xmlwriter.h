// Writes an XML document straight to its target while it is produced, without building a
// tree first. The text is exactly what the DOM layer (xmldom.h) saves for the same tree with
// the same indent: the declaration line, one line per element indented per level, "<e />"
// for an element without content, a text-only element on one line, the same escaping, and
// text made safe the same way (xmlchars.h). Mixed content is not offered: an element holds
// either one text or child elements.
#pragma once
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

class TXmlWriter {
 public:
  // Appends to Out.
  explicit TXmlWriter(std::string& Out, std::string Indent = "  ");
  // Writes to Out in large pieces as the text grows. Once Out has failed, the next piece
  // throws XmlError.
  explicit TXmlWriter(std::ostream& Out, std::string Indent = "  ");
  TXmlWriter(const TXmlWriter&) = delete;
  TXmlWriter& operator=(const TXmlWriter&) = delete;

  // The XML declaration; empty values are left out, and nothing is written when all are empty.
  void Declaration(std::string_view Version, std::string_view Encoding, std::string_view StandAlone);
  // Starts an element; its attributes follow, then its text or its child elements.
  void Open(std::string_view Name);
  void Attribute(std::string_view Name, std::string_view Value);
  // The open element's only content (an empty text still gives "<e></e>").
  void Text(std::string_view Value);
  // More of the open element's text, after Text, so that a long text need not be held
  // whole. Each piece is made safe on its own (text that is not UTF-8 is taken as
  // Windows-1252), so a text that is not valid UTF-8 throughout must be given whole.
  void MoreText(std::string_view Value);
  void Close();
  // An element holding only Value.
  void Leaf(std::string_view Name, std::string_view Value) {
    Open(Name);
    Text(Value);
    Close();
  }
  // Closes every open element and hands what is left to the stream. Throws XmlError when
  // the stream failed.
  void Finish();

 private:
  enum class State { Content, Tag, Text };
  void EndTag();
  void Indent(size_t Depth);
  void MaybeFlush();

  std::string* out_;
  std::ostream* stream_ = nullptr;
  std::string buffer_;
  std::string indent_;
  std::string names_;           // the open elements' names, one after the other
  std::vector<size_t> starts_;  // where each open name starts in names_
  State state_ = State::Content;
};
