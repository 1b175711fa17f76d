// Hands a fuzz input to the readers, which take file names: the bytes go into a file in a
// private folder of this process (removed at exit), and the input tree is emptied after
// every run so that it does not grow.
#pragma once
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "document/geoxml.h"
#include "formats/formats.h"

inline const std::string& FuzzFolder() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/trackmill-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    std::string d = tmpl;
    static const std::string removeAtExit = d;
    atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removeAtExit, ec);
    });
    return d;
  }();
  return dir;
}

// Writes the bytes to "input" + Ext in the private folder and returns its path.
inline std::string FuzzInputFile(const uint8_t* Data, size_t Size, const std::string& Ext) {
  std::string path = FuzzFolder() + "/input" + Ext;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) abort();
  if (Size) std::fwrite(Data, 1, Size, f);
  std::fclose(f);
  return path;
}

// Runs each reader on the bytes saved under the extension.
inline void FuzzRead(const uint8_t* Data, size_t Size, const std::string& Ext,
                     std::initializer_list<int (*)(const std::string&)> Readers) {
  const std::string path = FuzzInputFile(Data, Size, Ext);
  for (auto reader : Readers) {
    reader(path);
    TGeoXmlMod::ClearInputTree();
  }
}
