// Entry point of kdx_intro.exe: the show ignores its command line and the show
// command it was started with, runs with SW_SHOWDEFAULT and ends the process with
// the exit code of app_main.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "shell/shell.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    ExitProcess(UINT(app_main(platform_instance(), SW_SHOWDEFAULT)));
}
