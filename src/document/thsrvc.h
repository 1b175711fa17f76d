// Small file services: the private temporary folder, unique names, file size and date.
#pragma once
#include <cstdint>
#include <string>

// The program's private temporary folder, with a trailing "/"; empty until InitTempDir.
extern std::string TempDir;

// Makes TempDir with mkdtemp under $TMPDIR (or /tmp); true on success. Idempotent.
bool InitTempDir();
// Removes TempDir and everything in it; TempDir becomes empty.
void RemoveTempDir();

void RandomString(int Count, std::string& Result);
void GetUniqueTempFile(std::string& FileName);
// Size of a regular file in bytes; -1 when it is missing or not a regular file.
int64_t GetFileSizeOf(const std::string& FileName);
// Last-write time of a regular file as a local date-time; -1.0 when it cannot be read.
double GetFileDateOf(const std::string& FileName);
// The size as the file information shows it ("3.50KB (3584Bytes)"), the number with the
// decimal separator set below.
void FormatFileSize(int64_t Size, bool WithBytes, std::string& Result);
bool FileExists(const std::string& FileName);  // a regular file (not a folder)
// The decimal separator of shown sizes: "." until the main window sets the user's (a converter
// without a window has no user's locale to follow and needs no locale data).
void SetShownDecimalSeparator(std::string Separator);
