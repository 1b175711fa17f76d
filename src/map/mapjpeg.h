// Writing the map picture as a JPEG file with libjpeg.
#pragma once
#include <QImage>
#include <string>

// Writes Picture to FileName at Quality (0-100), the library's defaults otherwise. The file is
// written whole or not at all; false on any failure (nothing is reported).
bool SaveJpegFile(const QImage& Picture, const std::string& FileName, int Quality);
