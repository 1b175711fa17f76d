/*
 * Passes the command line to RunTrackmill and returns its exit code.
 */
#include "ui/app.h"

int main(int argc, char** argv) { return RunTrackmill(argc, argv); }
