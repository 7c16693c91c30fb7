// Scratch buffers of the process heap for the platform's wide calls, each for one call.
#include "services/services.h"

// The heap that gave the blocks out. A block goes back there without the heap being asked for
// again, which could fail and keep the block for the rest of the run.
static HANDLE ScratchHeap = nullptr;

void* Scratch(int64_t bytes) {
  HANDLE heap = GetProcessHeap();
  if (!heap || bytes <= 0) return nullptr;
  ScratchHeap = heap;
  return HeapAlloc(heap, 0, (SIZE_T)bytes);
}

void FreeScratch(void* buffer) {
  if (buffer) HeapFree(ScratchHeap, 0, buffer);
}
