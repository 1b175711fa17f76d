// Every reader and writer of the program. Readers return a TReaderResult (frame.h);
// writers return non-zero on success (the KML/KMZ writer: 1, or 0 / -1 on failure).
#pragma once
#include <string>

struct TOutDocument;
class TOutFile;

int ReadGpxFile(const std::string& FileName);
int ReadKmlFile(const std::string& FileName);
int ReadOv2File(const std::string& FileName);
int ReadItnFile(const std::string& FileName);
int ReadMapSendFile(const std::string& FileName);
int ReadGpiFile(const std::string& FileName);
int ReadAbaFile(const std::string& FileName);
int ReadNmeaFile(const std::string& FileName);
int ReadSdfFile(const std::string& FileName);
int ReadNavigonMn6File(const std::string& FileName);
int ReadNavigonMn5File(const std::string& FileName);
int ReadNavigonMn4File(const std::string& FileName);
int ReadCsvFile(const std::string& FileName);

// Writers are handed the output document and the file to fill, which knows the target's name.
bool WriteGpxFile(const TOutDocument& Doc, TOutFile& File);
int WriteKmlFile(const TOutDocument& Doc, TOutFile& File);  // target ".kmz": archive, else plain KML
int WriteOv2File(const TOutDocument& Doc, TOutFile& File);
int WriteItnFile(const TOutDocument& Doc, TOutFile& File);
int WriteMapSendWptFile(const TOutDocument& Doc, TOutFile& File);
int WriteMapSendTrkFile(const TOutDocument& Doc, TOutFile& File);
int WriteSdfFile(const TOutDocument& Doc, TOutFile& File, bool AsRoute);
int WriteNavigonFile(const TOutDocument& Doc, TOutFile& File, int Version);
int WriteCsvFile(const TOutDocument& Doc, TOutFile& File);
bool WriteXlsFile(const TOutDocument& Doc, TOutFile& File);
