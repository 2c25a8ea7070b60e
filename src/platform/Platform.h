#pragma once

// The little of the Windows console entry that the program relies on.
typedef void* HINSTANCE;
typedef char* LPSTR;

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
