// SettingValue, as launcher takes a path from its settings file, against the conversion tables:
// a value that is valid UTF-8 (ASCII included) stays as it is; any other was saved in the user's
// legacy ANSI code page (1252, 1251, 437 or 850 here) and comes out as its UTF-8, whatever the
// process's own code page; where a call of the conversion fails, the value stays as it is. The
// tables are glibc's (fuzzkit::LegacyToUtf8).
//
// Input: a byte choosing the legacy page (modulo 4) and the process's page (the byte / 4 modulo
// 3: UTF-8, the legacy page, or 1252), a byte naming a call that fails (modulo 6: none,
// GetLocaleInfoA, MultiByteToWideChar, WideCharToMultiByte, HeapAlloc, GetProcessHeap), a byte
// n - 1 of the call that fails, then the value.
#include <string>

#include "fuzzkit.h"
#include "sim/sim.h"

namespace {

const UINT LegacyPages[] = {1252, 1251, 437, 850};
const char* const FailingCallNames[] = {
    nullptr, "GetLocaleInfoA", "MultiByteToWideChar", "WideCharToMultiByte", "HeapAlloc", "GetProcessHeap"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzkit::Input in(data, size);
  const uint8_t pages = in.Byte();
  const int page = pages % 4;
  const UINT legacy = LegacyPages[page];
  const UINT processPages[] = {CP_UTF8, legacy, 1252};
  const UINT process = processPages[pages / 4 % 3];
  const char* failing = FailingCallNames[in.Byte() % 6];
  const long nth = 1 + in.Byte();
  const std::string value = in.Take(size);
  // A text of more bytes than it holds inside itself takes them from the heap; a failed copy of
  // the value would be no fault of the conversion.
  const bool heapFault =
      failing && (std::string(failing) == "HeapAlloc" || std::string(failing) == "GetProcessHeap");
  if (heapFault && value.size() > Text::SmallCapacity) return 0;

  sim::Reset();
  sim::SetCodePages(process, legacy, 437);
  const Text given(value.data(), value.size());
  if (failing)
    sim::InjectFault({.call = failing, .nth = nth, .fromThenOn = false, .error = ERROR_GEN_FAILURE});
  UINT from = 12345;
  const std::string got = fuzzkit::Bytes(SettingValue(given, &from));
  sim::ClearFaults();

  if (fuzzkit::StrictUtf8(value)) {
    FUZZ_CHECK(got == value && from == 0, "the UTF-8 value %s became %s (from %u)",
               fuzzkit::Shown(value).c_str(), fuzzkit::Shown(got).c_str(), from);
    return 0;
  }
  const std::string expected = fuzzkit::LegacyToUtf8(value, legacy);
  // Heap calls leave no trace in the log: either the failure came before the result, or after it.
  const bool failed = !sim::FailedCalls().empty();
  const bool asGiven = got == value && from == 0;
  const bool converted = got == expected && from == legacy;
  if (heapFault)
    FUZZ_CHECK(asGiven || converted, "with %s failing, %s from %u", failing, fuzzkit::Shown(got).c_str(),
               from);
  else if (failed)
    FUZZ_CHECK(asGiven, "with %s failing, %s became %s (from %u)", failing, fuzzkit::Shown(value).c_str(),
               fuzzkit::Shown(got).c_str(), from);
  else
    FUZZ_CHECK(converted, "%s in page %u under page %u: %s from %u instead of %s",
               fuzzkit::Shown(value).c_str(), legacy, process, fuzzkit::Shown(got).c_str(), from,
               fuzzkit::Shown(expected).c_str());
  return 0;
}
