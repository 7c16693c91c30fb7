// The one place that chooses the real Win32 platform or the simulated one.
// Product code includes this header and calls the Win32 names directly.
#pragma once

#ifdef _WIN32
#include <windows.h>
// mmsystem.h builds on windows.h's types, so it must stay after it.
#include <mmsystem.h>
// The busy loop is the pause itself on Windows; nothing watches it.
#define NOTE_BUSY_LOOP(count) ((void)0)
#else
#include "sim/win32.h"
// The simulated layer logs each busy loop and moves its virtual clock on.
#define NOTE_BUSY_LOOP(count) SimNoteBusyLoop(count)
#endif
