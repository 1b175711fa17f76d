// Arbitrary bytes as element texts and attribute values: the streaming writer must give the
// DOM's bytes, and what both write must be well-formed and read back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xmlchars.h"
#include "platform/xmldom.h"
#include "platform/xmlwriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // Texts are separated by 0xFF bytes; each gives an element holding it as text and as an
  // attribute, every third one nested in the element before.
  std::vector<std::string> texts;
  std::string cur;
  for (size_t i = 0; i < Size; ++i) {
    if (Data[i] == 0xFF) {
      texts.push_back(cur);
      cur.clear();
    } else {
      cur += static_cast<char>(Data[i]);
    }
  }
  texts.push_back(cur);
  if (texts.size() > 64) return 0;

  TXMLDocument doc;
  doc.SetActive(true);
  doc.SetVersion("1.0");
  doc.SetEncoding("UTF-8");
  doc.SetStandAlone("no");
  doc.CreateElement("r");
  XMLNode root = doc.DocumentElement();
  std::string streamed;
  TXmlWriter w(streamed);
  w.Declaration("1.0", "UTF-8", "no");
  w.Open("r");
  for (size_t i = 0; i < texts.size(); ++i) {
    const bool nest = i % 3 == 1;
    XMLNode holder = nest ? root.AddChild("n") : root;
    if (nest) w.Open("n");
    XMLNode e = holder.AddChild("e");
    e.SetAttribute("a", texts[i]);
    e.SetText(texts[i]);
    w.Open("e");
    w.Attribute("a", texts[i]);
    w.Text(texts[i]);
    w.Close();
    if (nest) w.Close();
  }
  w.Finish();
  const std::string dom = doc.XML();
  if (streamed != dom) abort();
  if (FindXmlCharFault(dom) != std::string::npos) abort();
  TXMLDocument back;
  back.SetXML(dom);
  try {
    back.SetActive(true);
  } catch (const XmlError&) {
    abort();
  }
  return 0;
}
