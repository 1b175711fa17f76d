// The Excel export: the waypoints of the output document as a sheet of latitude, longitude
// and name, made through the spreadsheet automation layer and saved as an Excel 97-2003
// workbook.
#include <string>
#include <vector>

#include "document/geoxml.h"
#include "document/numfmt.h"
#include "formats/formats.h"
#include "formats/frame.h"
#include "platform/xlsauto.h"

namespace {

std::string Cell(char Column, int Row) { return Column + std::to_string(Row); }

// Packs the values that are set from index 0 on; the tail stays empty.
std::vector<TXlsValue> VarArrayOfAssigned(const std::vector<TXlsValue>& Values) {
  std::vector<TXlsValue> r(Values.size());
  size_t n = 0;
  for (const TXlsValue& v : Values)
    if (!std::holds_alternative<std::monostate>(v)) r[n++] = v;
  return r;
}

// The coordinates pass through single precision, as the other binary formats hold them.
bool WriteRow(TExcelApplication& App, int Row, const TGeoItem& Item) {
  float lat, lon;
  if (!TryStrToFloat(Item.Coord.Lat, lat) || !TryStrToFloat(Item.Coord.Lon, lon)) return false;
  try {
    App.Range(Cell('A', Row), Cell('C', Row))
        .SetValue2(VarArrayOfAssigned({double(lat), double(lon), Item.Name}));
  } catch (const TXlsAutoError&) {
    return false;  // a value the sheet refuses (not finite, too long)
  }
  return true;
}

}  // namespace

bool WriteXlsFile(const TOutDocument& Doc, TOutFile& File) {
  if (File.TargetName().empty() || !Doc.Valid) return false;
  bool result = true;
  if (!Doc.HasGroups) return result;

  TExcelApplication app;  // freed on every exit, also when an automation error passes
  app.SetVisible(false);
  app.Workbooks().Add();

  TExcelRange head = app.Range("A1", "C1");
  head.SetValue2(VarArrayOfAssigned({std::string("Latitude"), std::string("Longitude"), std::string("Name")}));
  head.SetHorizontalAlignment(xlCenter);
  head.SetVerticalAlignment(xlBottom);
  head.SetWrapText(false);
  head.SetOrientation(0);
  head.SetShrinkToFit(false);
  head.SetMergeCells(false);
  head.Font().SetBold(true);

  int last = 1;
  if (!Doc.Waypoints.empty()) {
    // The sheet ends at row 65,536: waypoints past it are not written and the export fails,
    // rather than asking the sheet for rows it cannot hold.
    const size_t count = Doc.Waypoints.size();
    const bool fits = count < static_cast<size_t>(kXlsMaxRows);
    last = fits ? static_cast<int>(count) + 1 : kXlsMaxRows;
    app.Range("A2", Cell('A', last)).SetNumberFormat("##0.#####0");
    app.Range("B2", Cell('B', last)).SetNumberFormat("##0.#####0");
    app.Range("C2", Cell('C', last)).SetNumberFormat("@");
    for (int i = 0; i + 2 <= last; ++i) {
      if (!WriteRow(app, i + 2, *Doc.Waypoints[static_cast<size_t>(i)])) {
        result = false;
        break;
      }
    }
    if (!fits) result = false;
  }

  TExcelRange table = app.Range("A1", Cell('C', last));
  table.AutoFormat(xlRangeAutoFormatList3, true, true, true, true, true, true);
  table.Columns().AutoFit();

  File.Create(app.ActiveWorkbook().FileBytes(xlWorkbookNormal));
  app.Quit();
  return result;
}
