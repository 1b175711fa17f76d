/*
 * Shared helpers for tests: they locate the sample folder, make a temporary folder that is removed
 * on destruction, and read or write whole files as bytes. They also change environment variables
 * for one scope, read and write number text whatever the locale, and check whether the shell finds
 * a command.
 */
#include "testutil.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

std::string SamplesFolder() {
  return std::filesystem::path(TRACKMILL_SAMPLES_DIR).lexically_normal().string();
}

std::string SamplesDir() {
  std::error_code ec;
  std::filesystem::path p(SamplesFolder());
  // A missing folder or an error gives an empty result, which SAMPLE_OR_SKIP takes as a reason to
  // skip.
  if (!std::filesystem::is_directory(p, ec)) return {};
  return std::filesystem::canonical(p, ec).string();
}

ScratchDir::ScratchDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "trackmill-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TEnvScope::Set(const char* Name, const char* Value) {
  // Only the first Set of a name records the original value, so repeated Sets still restore what
  // was there before the scope.
  if (!saved_.count(Name)) {
    const char* old = std::getenv(Name);
    saved_[Name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  if (Value) setenv(Name, Value, 1); else unsetenv(Name);
}

TEnvScope::~TEnvScope() {
  for (const auto& [name, value] : saved_)
    if (value) setenv(name.c_str(), value->c_str(), 1); else unsetenv(name.c_str());
}

double NumberOf(const std::string& Text) {
  double v = 0;
  const auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), v);
  // from_chars ignores the locale; a failed parse or trailing text, as in "1.5x", gives NaN.
  return ec == std::errc() && end == Text.data() + Text.size() ? v : std::nan("");
}

std::string SixDecimals(double V) {
  char buf[64];
  // For example, 1.5 gives "1.500000", while a value too long for 64 characters gives an empty
  // string.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, V, std::chars_format::fixed, 6);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

bool HaveTool(const char* name) {
  // Exit status 0 from command -v means the name was found, and its output is discarded.
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}
