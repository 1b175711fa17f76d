// Values kept between runs (one INI file in the user's configuration folder) and the reading
// of INI texts the way the platform's profile functions read them.
#pragma once
#include <map>
#include <string>
#include <string_view>

// $XDG_CONFIG_HOME/trackmill/trackmill.ini (~/.config when XDG_CONFIG_HOME is not set),
// unless SetSettingsFileName chose another file.
std::string SettingsFileName();
// Tests keep their values in a file of their own; empty: back to the default.
void SetSettingsFileName(const std::string& FileName);

// Empty when the value (or the file) is missing.
std::string ReadStoredValue(const std::string& Section, const std::string& Name);
// False when the file could not be written.
bool WriteStoredValue(const std::string& Section, const std::string& Name, const std::string& Value);

// An INI text: "[section]" lines and "key=value" lines, names matched without regard to
// case, the first of equal names counting. Blanks around names and values are dropped, as
// are quotes enclosing a whole value; lines starting with ";" are comments. Values are cut
// to kMaxIniValue bytes (at a character boundary), as the platform's reading does.
class TIniText {
 public:
  static constexpr size_t kMaxIniValue = 2047;
  explicit TIniText(std::string_view Text);
  bool SectionExists(const std::string& Section) const;
  // Default when the section or key is missing.
  std::string ReadString(const std::string& Section, const std::string& Key, const std::string& Default = {}) const;

 private:
  std::map<std::string, std::map<std::string, std::string>> sections_;
};
