// Texts in the encoding a declaration names, and what each reads as. One table for every
// layer that reads by a declared name: the code-page decoder, the XML layer, and the GPX and
// KML readers each run it through their own path, so the layers cannot come to disagree.
#pragma once
#include <string>
#include <vector>

struct TDeclaredText {
  std::string what;
  std::string charset;  // as the declaration names it
  std::string bytes;    // text that can stand in an element (no "<" or "&")
  const char* utf8;     // what it reads as; nullptr: the name or the bytes are refused
};

// Every name other programs give Latin-1, ASCII or Windows-1252: files that use them hold
// Windows-1252, so 0x80 is the euro sign under each, as under the name "ISO-8859-1".
inline const std::vector<const char*>& Cp1252FamilyNames() {
  static const std::vector<const char*> names = {
      "ISO-8859-1", "iso-8859-1", "ISO_8859-1", "ISO8859-1", "ISO88591", "ISO8859_1", "Latin-1", "latin1",
      "LATIN1", "l1", "iso-ir-100", "CP819", "IBM819", "csISOLatin1", "OSF00010001", "windows-1252",
      "Windows1252", "WINDOWS_1252", "cp1252", "x-cp1252", "MS-ANSI", "US-ASCII", "us-ascii", "ascii",
      "ANSI_X3.4-1968", "ANSI_X3.4-1986", "ANSI_X3.4", "ISO646-US", "ISO-IR-6", "csASCII", "IBM367", "CP367",
      "US", "OSF00010020"};
  return names;
}

inline std::vector<TDeclaredText> DeclaredTexts() {
  const char* zurich = "Z\xC3\xBCrich \xE2\x82\xAC";  // "Zürich €"
  const char* moscow = "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0";
  std::vector<TDeclaredText> r = {
      {"windows-1251", "windows-1251", "\xCC\xEE\xF1\xEA\xE2\xE0", moscow},
      {"KOI8-R", "KOI8-R", "\xED\xCF\xD3\xCB\xD7\xC1", moscow},
      {"ISO-8859-5", "ISO-8859-5", "\xBC\xDE\xE1\xDA\xD2\xD0", moscow},
      {"windows-1250", "windows-1250", "\xA3\xF3\x64\x9F", "\xC5\x81\xC3\xB3\x64\xC5\xBA"},  // "Łódź"
      {"ISO-8859-15", "iso-8859-15", "5 \xA4", "5 \xE2\x82\xAC"},
      {"ISO-8859-7", "ISO-8859-7", "\xE1", "\xCE\xB1"},
      {"Shift_JIS", "Shift_JIS", "\x82\xA0", "\xE3\x81\x82"},
      {"UTF-8", "UTF-8", "Z\xC3\xBCrich", "Z\xC3\xBCrich"},
      {"UTF-8 spelt otherwise", "utf_8", "Z\xC3\xBCrich", "Z\xC3\xBCrich"},
      // The declaration decides, also where the bytes would pass for UTF-8.
      {"ISO-8859-1 whose bytes are UTF-8", "ISO-8859-1", "Z\xC3\xBCrich", "Z\xC3\x83\xC2\xBCrich"},
      // Names of the standard's list that the C library does not know.
      {"x-mac-roman", "x-mac-roman", "Z\x9Frich \xDB", zurich},
      {"MacRoman as csMacintosh", "csMacintosh", "Z\x9Frich \xDB", zurich},
      {"a Latin-5 name reads as windows-1254", "latin5", "\xDD\x80", "\xC4\xB0\xE2\x82\xAC"},
      // Bytes the C library's sets read otherwise, as the standard's tables read them.
      {"KOI8-U degree sign", "KOI8-U", "\xEB\xC9\xA7\xD7 25\x9C",
       "\xD0\x9A\xD0\xB8\xD1\x97\xD0\xB2 25\xC2\xB0"},  // "Київ 25°"
      {"KOI8-U Belarusian letters", "KOI8-U", "\xAE\xBE", "\xD1\x9E\xD0\x8E"},  // "ўЎ"
      {"a windows-1251 byte read as a C1 control", "windows-1251", "a\x98z", "a\xC2\x98z"},
      {"macintosh increment sign", "macintosh", "\xC6", "\xE2\x88\x86"},
      {"x-mac-cyrillic euro sign", "x-mac-cyrillic", "\xFF", "\xE2\x82\xAC"},
      {"windows-1258 combining mark kept apart", "windows-1258", "a\xEC", "a\xCC\x81"},
      {"x-user-defined", "x-user-defined", "a\x80", "a\xEF\x9E\x80"},
      // A name only the C library knows, with a separator it does not write.
      {"CP-437", "CP-437", "\x81", "\xC3\xBC"},
      {"unknown encoding", "x-no-such-charset", "Zurich", nullptr},
      // Text before the fault, which a refused text must not leave behind.
      {"byte the encoding lacks", "windows-1253", "a\xAAz", nullptr},
      {"broken multi-byte character", "Shift_JIS", "a\x82", nullptr},
      {"name with iconv's options", "UTF-8//TRANSLIT", "Zurich", nullptr},
      {"name that is a path", "../../x", "Zurich", nullptr},
      {"a label outside XML's names", "iso_8859-1:1987", "Zurich", nullptr},
      {"a name that starts with a digit", "1252", "Zurich", nullptr},
  };
  for (const char* name : Cp1252FamilyNames())
    r.push_back({std::string("0x80 under ") + name, name, "Z\xFCrich \x80", zurich});
  return r;
}
