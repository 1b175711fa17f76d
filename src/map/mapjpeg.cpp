/*
 * Converts the picture to packed RGB, compresses it in memory with libjpeg and writes the bytes
 * through QSaveFile, so the target file changes only after a complete write. A library error
 * becomes a longjmp back into Compress, which then returns false instead of letting the library
 * end the process. The buffer libjpeg allocates is freed by a guard in SaveJpegFile on every
 * return path.
 */
#include "map/mapjpeg.h"

#include <QSaveFile>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
// jpeglib.h needs size_t and FILE first.
#include <jpeglib.h>

namespace {

// Mgr must stay the first member: the library passes &Mgr back as Info->err, and ErrorExit casts
// that pointer to the whole struct to reach Jump.
struct TJpegError {
  jpeg_error_mgr Mgr;
  std::jmp_buf Jump;
};

// Replaces the default error exit, which would end the program; the jump makes setjmp in Compress
// return 1.
void ErrorExit(j_common_ptr Info) { std::longjmp(reinterpret_cast<TJpegError*>(Info->err)->Jump, 1); }
void NoMessage(j_common_ptr) {}

struct TJpegOut {
  unsigned char* Data = nullptr;
  unsigned long Size = 0;
};

// Compresses RGB rows into Out (memory the library allocates; the caller frees it). Only plain
// data lives in this frame, so the library's error exit may jump back into it.
bool Compress(const unsigned char* Rgb, int Width, int Height, int Stride, int Quality, TJpegOut* Out) {
  jpeg_compress_struct info;
  TJpegError err;
  info.err = jpeg_std_error(&err.Mgr);
  err.Mgr.error_exit = ErrorExit;
  err.Mgr.output_message = NoMessage;
  // setjmp returns 0 on the first pass; after a library error control comes back here with 1, the
  // object is destroyed and false returned.
  if (setjmp(err.Jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  // The library grows this buffer as it writes and leaves its address and length in Out.
  jpeg_mem_dest(&info, &Out->Data, &Out->Size);
  info.image_width = static_cast<JDIMENSION>(Width);
  info.image_height = static_cast<JDIMENSION>(Height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, Quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // Stride is the image's bytesPerLine, which can exceed Width*3 because QImage pads rows to 4
    // bytes: width 5 gives 15 bytes of pixels in a 16-byte row.
    JSAMPROW row = const_cast<JSAMPROW>(Rgb + static_cast<size_t>(info.next_scanline) * static_cast<size_t>(Stride));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

bool SaveJpegFile(const QImage& Picture, const std::string& FileName, int Quality) {
  if (Picture.isNull() || Picture.width() <= 0 || Picture.height() <= 0 || FileName.empty()) return false;
  const QImage rgb = Picture.convertToFormat(QImage::Format_RGB888);
  if (rgb.isNull()) return false;
  TJpegOut out;
  const bool ok = Compress(rgb.constBits(), rgb.width(), rgb.height(), static_cast<int>(rgb.bytesPerLine()), Quality, &out);
  // Frees out.Data on every return below, also after a failed Compress; free of a null pointer
  // does nothing.
  struct Free {
    TJpegOut& o;
    ~Free() { std::free(o.Data); }
  } freeOut{out};
  if (!ok || !out.Data) return false;
  QSaveFile f(QString::fromStdString(FileName));
  if (!f.open(QIODevice::WriteOnly)) return false;
  // A short write cancels the save, so any existing file keeps its old contents.
  if (f.write(reinterpret_cast<const char*>(out.Data), static_cast<qint64>(out.Size)) != static_cast<qint64>(out.Size)) {
    f.cancelWriting();
    return false;
  }
  return f.commit();
}
