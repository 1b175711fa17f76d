// The update check's pieces that are not part of the main window itself.
#pragma once
#include <string>

// The program's own build, as the update server and the About box know it.
inline constexpr char kOwnBuild[] = "053000";
// The same version as people read it.
inline constexpr char kOwnVersion[] = "5.3";

// The check runs unless TRACKMILL_NO_UPDATE_CHECK is set (to anything but "0"), the program
// runs headless (offscreen) or as a timed smoke run, where no network may be reached.
bool UpdateCheckEnabled();
// Tests point the check at their own server; it then runs whatever the above says. Empty:
// back to the program's own address and rules.
void SetUpdateAddress(const std::string& Address);
// The address the worker fetches: the update address, "?" and the query.
std::string UpdateRequestUrl();
// Today as the check records it (the user's short date format).
std::string UpdateDayText();
