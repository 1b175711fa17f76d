// The window's own open dialog, driven as a user drives it: the entry chosen in the type list,
// a name typed into the name field, the Open button pressed.
#include "ui/filedialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <set>

#include "document/geoxml.h"
#include "pumpevents.h"
#include "testutil.h"
#include "ui/fakedialogs.h"
#include "ui/mainform.h"
#include "ui/openlogic.h"

namespace {

// What the test saw of the dialog while it was up.
struct TSeen {
  bool shown = false;
  QString folder;       // the folder it opened in
  int entry = 0;        // the entry preselected when it came up (1-based)
  bool openEnabled = false;  // after the name was typed
  bool stillUp = false;      // after Open was pressed
  bool active = false;       // the dialog had the keyboard
};

// Once the next modal dialog is up: chooses Entry (0: leaves it), types Typed, presses Open
// (or Cancel when Typed is empty) and, should the dialog still be up afterwards, cancels it so
// the test never hangs.
void WhenDialogUp(TSeen& Seen, int Entry, const QString& Typed, int Tries = 200) {
  QTimer::singleShot(10, [&Seen, Entry, Typed, Tries] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d) {
      if (Tries > 0) WhenDialogUp(Seen, Entry, Typed, Tries - 1);
      return;
    }
    Seen.shown = true;
    Seen.folder = QDir(d->directory()).absolutePath();
    Seen.entry = static_cast<int>(d->nameFilters().indexOf(d->selectedNameFilter())) + 1;
    auto* buttons = d->findChild<QDialogButtonBox*>("buttonBox");
    auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
    if (!buttons || !edit) {
      d->reject();
      return;
    }
    // The user types with the keyboard in the name field, which the dialog looks at when it
    // picks the files it lists as selected.
    d->activateWindow();
    Seen.active = QTest::qWaitForWindowActive(d, 2000);
    if (Typed.isEmpty()) {
      buttons->button(QDialogButtonBox::Cancel)->click();
      return;
    }
    if (Entry > 0) d->selectNameFilter(d->nameFilters().value(Entry - 1));
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, Typed);
    QApplication::processEvents();
    QPushButton* open = buttons->button(QDialogButtonBox::Open);
    Seen.openEnabled = open && open->isEnabled();
    if (Seen.openEnabled) open->click();
    Seen.stillUp = d->isVisible();
    if (Seen.stillUp) d->reject();
  });
}

int CountRecords(TTreeView& Tree, int SubKind) {
  std::set<const TGeoItem*> seen;
  for (int i = 0, n = Tree.Items.Count(); i < n; ++i)
    if (const TGeoItem* r = Tree.Items.Item(i)->Data; r && r->Kind == kPoint && r->SubKind == SubKind) seen.insert(r);
  return static_cast<int>(seen.size());
}

// Every step reuses what the one before left: the dialog opens in the last folder with the
// last entry chosen.
TEST(OpenDialog, TypedNamesOpenUnderTheChosenEntry) {
  SAMPLE_OR_SKIP(samples, "");
  TScriptedDialogs messages;
  ScratchDir dir;
  const QString folder = QString::fromStdString(dir.path());
  const QString nmea = QString::fromStdString(samples + "track.nmea");
  const QString gpx = QString::fromStdString(samples + "expertgps.gpx");
  ASSERT_TRUE(QFile::copy(gpx, folder + "/expertgps.gpx"));
  ASSERT_TRUE(QFile::copy(nmea, folder + "/track.nmea"));
  ASSERT_TRUE(QFile::copy(nmea, folder + "/track.log"));

  TMainForm form;
  form.show();
  struct Step {
    const char* what;
    int entry;           // chosen in the dialog; 0 keeps the preselected one
    QString typed;       // empty: Cancel
    int keptEntry;       // preselected when the dialog comes up
    QString message;     // the one message expected, if any
    const char* opened;  // FileInfo's name afterwards; nullptr: nothing was read
    int trackPoints;     // in the input tree afterwards; -1 not checked
  };
  const Step steps[] = {
      {"full path under the GPX entry", 5, folder + "/expertgps.gpx", 1, "", "expertgps.gpx", -1},
      {"full path into the same folder under another entry", 13, folder + "/track.nmea", 5, "", "track.nmea", 45},
      {"a name the entry's mask does not match", 0, "track.log", 13, "", "track.log", 45},
      {"a name that names no file", 0, "missing.nmea", 13, "File not found", nullptr, 45},
      {"cancel after choosing another entry", 5, "", 13, "", nullptr, 45},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    messages.Calls.clear();
    FileInfo.Name.clear();
    TSeen seen;
    WhenDialogUp(seen, s.entry, s.typed);
    form.OpenBt->click();
    ASSERT_TRUE(seen.shown);
    if (!seen.active) GTEST_SKIP() << "no active window on this platform";
    EXPECT_EQ(seen.entry, s.keptEntry);
    if (&s != &steps[0]) EXPECT_EQ(seen.folder.toStdString(), QDir(folder).absolutePath().toStdString());
    if (!s.typed.isEmpty()) EXPECT_TRUE(seen.openEnabled);
    if (s.message.isEmpty()) {
      EXPECT_TRUE(messages.Calls.empty());
      EXPECT_FALSE(seen.stillUp);
    } else {
      ASSERT_EQ(messages.Calls.size(), 1u);
      EXPECT_EQ(QString::fromStdString(messages.Calls[0].Instruction), s.message);
      EXPECT_TRUE(seen.stillUp);  // the user may type another name
    }
    EXPECT_EQ(FileInfo.Name, s.opened ? s.opened : "");
    if (s.trackPoints >= 0) EXPECT_EQ(CountRecords(form.InputTree(), skTrackPoint), s.trackPoints);
    EXPECT_TRUE(form.OpenBt->isEnabled());
  }
  EXPECT_EQ(form.FOpenEntry, 13);  // a cancel keeps the entry last used
}

}  // namespace
