// Every message and question of the main window goes through ShowTaskDialog. The dialogs sit
// behind IDialogs so tests can script the answers.
#pragma once
#include <string>

class QWidget;

// Button mask bits (combinable; other bits are ignored).
constexpr int tdYes = 1, tdNo = 2, tdOk = 4, tdCancel = 8, tdRetry = 16;
constexpr int tdYesNoCancel = tdYes | tdNo | tdCancel;

// Icon identifiers the callers use; others: 106/107/105/104 alike, anything else no icon.
constexpr int tdiInformation = 81, tdiWarning = 84, tdiError = 98, tdiQuestion = 99;

// Results: the button that closed the dialog; 0 when nothing was shown.
constexpr int idNone = 0, idOk = 1, idCancel = 2, idRetry = 4, idYes = 6, idNo = 7;

// The title every message of the window carries.
const std::string& ProductTitle();

class IDialogs {
 public:
  virtual ~IDialogs() = default;
  // Shows a modal message; returns one of the results above (idNone when it could not be shown).
  virtual int TaskDialog(QWidget* Owner, const std::string& Title, const std::string& Instruction,
                         int Buttons, int Icon, const std::string& Content) = 0;
};

// The dialogs in use: the Qt message boxes unless a test installed its own.
IDialogs& Dialogs();
// Installs Dialogs (nullptr: back to the Qt ones); returns the previous one (nullptr for those).
IDialogs* SetDialogs(IDialogs* Dialogs);

// Shows the dialog. A dialog that could not be shown, or an answer that is not one of the
// buttons offered, never counts as a yes: the result is then Cancel when offered, else No
// when offered, else idNone.
int ShowTaskDialog(QWidget* Owner, const std::string& Title, const std::string& Instruction, int Buttons,
                   int Icon, const std::string& Content);

// The text the message box shows: the instruction, a blank line, the content (line breaks kept).
std::string TaskDialogText(const std::string& Instruction, const std::string& Content);

// The window-look helpers have nothing to do under Qt: the style draws trees with its own look
// and every window already uses the desktop font. Kept so callers read as before.
bool IsWindowsVista();  // false: there is one kind of file dialog here
inline void SetVistaTreeView(QWidget*) {}
inline void SetDesktopIconFonts(QWidget*) {}
inline void SetDefaultGuiFont(QWidget*) {}
