#pragma once

// Starts the application: private temporary folder, main window, event loop.
int RunTrackmill(int argc, char** argv);
