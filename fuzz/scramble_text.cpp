// ScrambleText both ways over arbitrary lines: every plain line comes back exactly from its stored
// form, the stored form is the marker and one shifted byte per byte, and any stored line, whatever
// it holds, unscrambles to one byte per byte that scrambles back to it.
// (Lines past 46,339 bytes, where the shift's square leaves 32 bits, are the unit tests' part: such
// inputs would slow every run down to a few hundred a second.)
//
// Input: the line.
#include <string>

#include "fuzzkit.h"

namespace {

void CheckPlain(const std::string& plain) {
  const std::string stored = fuzzkit::Bytes(ScrambleText(Text(plain.data(), plain.size()), 1));
  if (!plain.empty() && plain[0] == '_') {
    FUZZ_CHECK(stored == plain, "a line with the marker was scrambled again");
    return;
  }
  FUZZ_CHECK(stored.size() == plain.size() + 1 && stored[0] == '_', "stored form of %zu bytes for %zu",
             stored.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    const unsigned char want =
        (unsigned char)((unsigned char)plain[i] + fuzzkit::ShiftOf(i + 1, plain.size()));
    FUZZ_CHECK((unsigned char)stored[i + 1] == want, "byte %zu stored as %u instead of %u", i + 1,
               (unsigned char)stored[i + 1], want);
  }
  const std::string back = fuzzkit::Bytes(ScrambleText(Text(stored.data(), stored.size()), -1));
  FUZZ_CHECK(back == plain, "%s came back as %s", fuzzkit::Shown(plain.substr(0, 200)).c_str(),
             fuzzkit::Shown(back.substr(0, 200)).c_str());
}

void CheckStored(const std::string& stored) {
  const std::string plain = fuzzkit::Bytes(ScrambleText(Text(stored.data(), stored.size()), -1));
  if (stored.empty() || stored[0] != '_') {
    FUZZ_CHECK(plain == stored, "a line without the marker was changed");
    return;
  }
  FUZZ_CHECK(plain == fuzzkit::Unscrambled(stored.substr(1)), "%s unscrambled as %s",
             fuzzkit::Shown(stored.substr(0, 200)).c_str(), fuzzkit::Shown(plain.substr(0, 200)).c_str());
  if (plain.empty() || plain[0] != '_') {
    const std::string again = fuzzkit::Bytes(ScrambleText(Text(plain.data(), plain.size()), 1));
    FUZZ_CHECK(again == stored, "%s does not scramble back", fuzzkit::Shown(stored.substr(0, 200)).c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  CheckPlain(line);
  CheckStored(line);
  return 0;
}
