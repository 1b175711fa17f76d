// Puts a fuzz input into a file of its own (one private folder per process) for the readers,
// which take file names.
#pragma once
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

inline const std::string& FuzzInputFile(const uint8_t* d, size_t n, const char* Ext) {
  static const std::string file = [Ext] {
    char tmpl[] = "/tmp/fuzz_input.XXXXXX";
    const char* dir = mkdtemp(tmpl);
    return std::string(dir ? dir : "/tmp") + "/input." + Ext;
  }();
  if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(d, 1, n, f);
    std::fclose(f);
  }
  return file;
}
