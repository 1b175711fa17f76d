/*
 * Keeps program settings in an INI file through Qt's QSettings, and parses INI text held in
 * memory. The file name comes from the override set by SetSettingsFileName, or else from the
 * generic config location plus "trackmill/trackmill.ini". Every read and write looks the name up
 * afresh, so setting the override before the first access redirects all later ones. TIniText
 * parses its text once, in the constructor, into maps of lower-cased section and key names, which
 * SectionExists and ReadString then query without regard to case.
 */
#include "platform/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>
#include <cctype>

#include "platform/ansitext.h"

namespace {

// A function-local static, so the override exists before any caller first uses it, whatever the
// order of static initialisation; empty means no override is set.
std::string& SettingsOverride() {
  static std::string name;
  return name;
}

// Passes each byte to tolower as unsigned char, so bytes from 0x80 up never reach it as negative
// values; every section and key lookup goes through this.
std::string LowerAscii(std::string_view S) {
  std::string r(S);
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return r;
}

// Trims only blanks and tabs, because the caller has already split the line breaks off.
std::string_view TrimView(std::string_view S) {
  while (!S.empty() && (S.front() == ' ' || S.front() == '\t')) S.remove_prefix(1);
  while (!S.empty() && (S.back() == ' ' || S.back() == '\t')) S.remove_suffix(1);
  return S;
}

}  // namespace

std::string SettingsFileName() {
  if (!SettingsOverride().empty()) return SettingsOverride();
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return (dir + "/trackmill/trackmill.ini").toStdString();
}

void SetSettingsFileName(const std::string& FileName) { SettingsOverride() = FileName; }

std::string ReadStoredValue(const std::string& Section, const std::string& Name) {
  const QString file = QString::fromStdString(SettingsFileName());
  // A missing file gives an empty string and creates no file.
  if (!QFileInfo::exists(file)) return {};
  QSettings s(file, QSettings::IniFormat);
  return s.value(QString::fromStdString(Section + "/" + Name)).toString().toStdString();
}

bool WriteStoredValue(const std::string& Section, const std::string& Name, const std::string& Value) {
  const QString file = QString::fromStdString(SettingsFileName());
  // The folder is made first; if that fails, false is returned before QSettings is touched.
  if (!QDir().mkpath(QFileInfo(file).absolutePath())) return false;
  QSettings s(file, QSettings::IniFormat);
  s.setValue(QString::fromStdString(Section + "/" + Name), QString::fromStdString(Value));
  // Writes now, so status() reports the outcome of this write.
  s.sync();
  return s.status() == QSettings::NoError;
}

TIniText::TIniText(std::string_view Text) {
  std::map<std::string, std::string>* section = nullptr;
  size_t pos = 0;
  while (pos < Text.size()) {
    // Splits on CR or LF alike; a CRLF pair leaves an empty line between them, which the empty
    // check below skips.
    size_t end = Text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = Text.size();
    const std::string_view line = TrimView(Text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      // A header without ']' is ignored, and the previous section stays current.
      if (close == std::string_view::npos) continue;
      // try_emplace keeps the first section of a name; a repeated one adds to it.
      section = &sections_.try_emplace(LowerAscii(TrimView(line.substr(1, close - 1)))).first->second;
      continue;
    }
    const size_t eq = line.find('=');
    // Lines before any section header, and lines without '=', are dropped.
    if (!section || eq == std::string_view::npos) continue;
    const std::string key = LowerAscii(TrimView(line.substr(0, eq)));
    if (key.empty()) continue;
    std::string_view value = TrimView(line.substr(eq + 1));
    // Quotes are removed only when both ends carry the same mark: 'a' becomes a, while "a' stays
    // as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    // try_emplace keeps the first value of a repeated key; the value is cut to kMaxIniValue bytes
    // without splitting a UTF-8 character.
    section->try_emplace(key, std::string(Utf8Prefix(value, kMaxIniValue)));
  }
}

bool TIniText::SectionExists(const std::string& Section) const { return sections_.count(LowerAscii(Section)) > 0; }

// A missing section or key gives Default; a key that is present with an empty value gives an empty
// string, not Default.
std::string TIniText::ReadString(const std::string& Section, const std::string& Key, const std::string& Default) const {
  const auto s = sections_.find(LowerAscii(Section));
  if (s == sections_.end()) return Default;
  const auto k = s->second.find(LowerAscii(Key));
  return k == s->second.end() ? Default : k->second;
}
