// A library that lives beside the test executable, outside System32: what a
// planted DLL looks like to the loader.
#include <windows.h>

extern "C" __declspec(dllexport) int quarvel_probe() { return 42; }
