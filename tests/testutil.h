#pragma once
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

// Whether the shell finds a command of that name.
bool HaveTool(const char* name);
