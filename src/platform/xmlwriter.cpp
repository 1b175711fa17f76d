/*
 * Streams XML text in the same layout as the DOM's output, into a caller's string or into buffer_,
 * which is handed to a stream in pieces. A small state machine enforces call order: Tag while a
 * start tag is open and takes attributes, Text after an element's text, and Content otherwise.
 * names_ and starts_ form a stack of open element names, so Close can write end tags and Finish
 * can close whatever is left.
 */
#include "platform/xmlwriter.h"

#include <array>
#include <ostream>

#include "platform/xmlchars.h"
#include "platform/xmldom.h"

namespace {

// Only MoreText and Close check the size, so one large piece can push buffer_ past this; the
// reserve of twice the size leaves room for that.
constexpr size_t kFlushAt = 1 << 16;

// Bytes that need a second look in text (escaped in element text) and in attribute values.
constexpr std::array<bool, 256> Specials(bool Attribute) {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[static_cast<size_t>(c)] = true;
  t['&'] = t['<'] = true;
  if (Attribute) {
    t['"'] = true;
  } else {
    t['>'] = true;
    t['\t'] = t['\n'] = t['\r'] = false;
  }
  return t;
}
constexpr std::array<bool, 256> kTextSpecial = Specials(false);
constexpr std::array<bool, 256> kAttrSpecial = Specials(true);

// Escapes text that is already safe the way the DOM's output does.
void AppendEscapedSafe(std::string& Out, std::string_view t, bool Attribute) {
  const std::array<bool, 256>& special = Attribute ? kAttrSpecial : kTextSpecial;
  // run is where the pending unescaped bytes start, so plain stretches are copied whole.
  size_t run = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    if (!special[c]) continue;
    Out.append(t.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '&': Out += "&amp;"; break;
      case '<': Out += "&lt;"; break;
      case '>': Out += "&gt;"; break;
      case '"': Out += "&quot;"; break;
      default: {  // tab, line feed and carriage return in an attribute
        // Always two decimal digits: tab gives "&#09;", LF "&#10;" and CR "&#13;".
        Out += "&#";
        Out += static_cast<char>('0' + c / 10);
        Out += static_cast<char>('0' + c % 10);
        Out += ';';
      }
    }
  }
  Out.append(t.data() + run, t.size() - run);
}

// The unsafe case builds a converted copy; safe text is escaped directly.
void AppendEscaped(std::string& Out, std::string_view t, bool Attribute) {
  if (IsXmlSafe(t)) {
    AppendEscapedSafe(Out, t, Attribute);
  } else {
    AppendEscapedSafe(Out, XmlSafe(t), Attribute);
  }
}

}  // namespace

// stream_ stays null, so MaybeFlush never writes; the caller's string must outlive the writer.
TXmlWriter::TXmlWriter(std::string& Out, std::string Indent) : out_(&Out), indent_(std::move(Indent)) {}

TXmlWriter::TXmlWriter(std::ostream& Out, std::string Indent)
    : out_(&buffer_), stream_(&Out), indent_(std::move(Indent)) {
  buffer_.reserve(kFlushAt * 2);
}

void TXmlWriter::Declaration(std::string_view Version, std::string_view Encoding, std::string_view StandAlone) {
  if (Version.empty() && Encoding.empty() && StandAlone.empty()) return;
  std::string& o = *out_;
  o += "<?xml";
  const auto part = [&](const char* Name, std::string_view Value) {
    if (Value.empty()) return;
    o += ' ';
    o += Name;
    o += "=\"";
    o += Value;
    o += '"';
  };
  part("version", Version);
  part("encoding", Encoding);
  part("standalone", StandAlone);
  o += "?>\n";
}

void TXmlWriter::Indent(size_t Depth) {
  for (size_t i = 0; i < Depth; ++i) *out_ += indent_;
}

void TXmlWriter::EndTag() {
  if (state_ != State::Tag) return;
  *out_ += ">\n";
  state_ = State::Content;
}

void TXmlWriter::Open(std::string_view Name) {
  // Text can only be an element's whole content, so no child may follow it.
  if (state_ == State::Text) throw XmlError("An element holding text cannot hold elements too");
  EndTag();
  // The number of open elements is the new element's depth.
  Indent(starts_.size());
  *out_ += '<';
  *out_ += Name;
  // For example, after Open("a") and Open("bc"), names_ is "abc" and starts_ is {0, 1}; closing bc
  // writes names_ from 1 and cuts it back to "a".
  starts_.push_back(names_.size());
  names_ += Name;
  state_ = State::Tag;
}

void TXmlWriter::Attribute(std::string_view Name, std::string_view Value) {
  if (state_ != State::Tag) throw XmlError("An attribute must follow its element's name");
  std::string& o = *out_;
  o += ' ';
  o += Name;
  o += "=\"";
  AppendEscaped(o, Value, true);
  o += '"';
}

// Allowed only straight after the start tag; ">" without a newline keeps the text on the element's
// line.
void TXmlWriter::Text(std::string_view Value) {
  if (state_ != State::Tag) throw XmlError("Text must be an element's only content");
  *out_ += '>';
  AppendEscaped(*out_, Value, false);
  state_ = State::Text;
}

void TXmlWriter::MoreText(std::string_view Value) {
  if (state_ != State::Text) throw XmlError("More text must follow an element's text");
  AppendEscaped(*out_, Value, false);
  MaybeFlush();
}

void TXmlWriter::Close() {
  if (starts_.empty()) throw XmlError("No element is open");
  std::string& o = *out_;
  const size_t start = starts_.back();
  // Still in Tag means no content was given, which gives "<e />".
  if (state_ == State::Tag) {
    o += " />\n";
  } else {
    // After text the end tag stays on the same line; after child elements it is indented to the
    // element's own depth.
    if (state_ == State::Content) Indent(starts_.size() - 1);
    o += "</";
    o.append(names_, start, std::string::npos);
    o += ">\n";
  }
  names_.resize(start);
  starts_.pop_back();
  state_ = State::Content;
  MaybeFlush();
}

void TXmlWriter::MaybeFlush() {
  if (!stream_ || buffer_.size() < kFlushAt) return;
  stream_->write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
  // A target that takes no more (a full disk) ends the work now, not after the whole text.
  if (!*stream_) throw XmlError("Cannot write the XML text");
}

// Writes the rest however small it is; a string target gets only the closing tags.
void TXmlWriter::Finish() {
  while (!starts_.empty()) Close();
  if (!stream_) return;
  stream_->write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
  stream_->flush();
  if (!*stream_) throw XmlError("Cannot write the XML text");
}
