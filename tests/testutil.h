#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>

// Where the public sample files are looked for (beside the repository, or as configured).
std::string SamplesFolder();
// That folder, or empty when it is not there.
std::string SamplesDir();
// Path of a sample; the calling test is skipped, naming the folder, when the samples are not there.
#define SAMPLE_OR_SKIP(var, name)                                                                 \
  std::string var = SamplesDir();                                                                 \
  if (var.empty()) GTEST_SKIP() << "the sample files' folder " << SamplesFolder() << " is missing"; \
  var += "/" name

// A fresh folder of its own for one test, removed by its destructor.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
 private:
  std::string path_;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::string_view bytes);

// Sets or clears environment variables for one scope and puts them back afterwards, so a test
// holds whatever the environment of the run it is part of.
class TEnvScope {
 public:
  TEnvScope() = default;
  TEnvScope(const TEnvScope&) = delete;
  TEnvScope& operator=(const TEnvScope&) = delete;
  ~TEnvScope();
  // A null Value clears the variable.
  void Set(const char* Name, const char* Value);

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Number text as the files write it, with "." whatever the locale of the run: the application
// object takes the user's locale, which std::stod and std::to_string(double) follow.
// NaN when the text is no number.
double NumberOf(const std::string& Text);
// V with six decimals, as std::to_string writes it in the C locale.
std::string SixDecimals(double V);

// Whether the shell finds a command of that name.
bool HaveTool(const char* name);
