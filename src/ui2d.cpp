#include "platform/Platform.h"

// Batch driver: placeholder until the driver lands.
int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return -1; }
