// Every reader and writer of the program. Readers return a TReaderResult (frame.h);
// writers return non-zero on success (the KML/KMZ writer: 1, or 0 / -1 on failure).
#pragma once
#include <string>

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

bool WriteGpxFile(const std::string& FileName);
int WriteKmlFile(const std::string& FileName);  // ".kmz": archive, else plain KML
int WriteOv2File(const std::string& FileName);
int WriteItnFile(const std::string& FileName);
int WriteMapSendWptFile(const std::string& FileName);
int WriteMapSendTrkFile(const std::string& FileName);
int WriteSdfFile(const std::string& FileName, bool AsRoute);
int WriteNavigonFile(const std::string& FileName, int Version);
int WriteCsvFile(const std::string& FileName);
bool WriteXlsFile(const std::string& FileName);
