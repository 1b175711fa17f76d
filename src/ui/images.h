// The program's pictures, drawn in code on first use: no image files to ship or keep in step.
#pragma once
#include <QIcon>
#include <QList>

// The twelve 16x16 tree node images, by ImageIndex: 0 folder, 1 waypoint, 2 route, 3 track,
// 4 route or track point, 5 track segment, 6 other item, 7 latitude/longitude line,
// 8 altitude/date line, 9 file information, 10 KML document, 11 other document.
const QList<QIcon>& ItemImages();
// The output tab images: 0 the chosen format stores this kind, 1 it does not.
const QList<QIcon>& OutImages();
// Glyph of the format button with this tag (1-12); an empty icon otherwise.
QIcon FormatGlyph(int Tag);
// Glyphs of the window's small buttons.
enum class TGlyph { Open, ShowMap, RemoveMap, About, TimeNow, ClearTime, ClearDesc, Apply, Delete, DeleteAll, Save };
QIcon ButtonGlyph(TGlyph Glyph);
