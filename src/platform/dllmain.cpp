// The DLL's entry point: the library keeps no state, so there is nothing to
// set up or tear down; it only reports success.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
