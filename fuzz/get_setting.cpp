// GetSetting over arbitrary settings files and keys: the value of the first line, plain or
// scrambled, that starts with the key and "=" once trimmed of blanks; the file left as it was
// (created empty when missing) and nothing left open.
//
// Input: one byte of options, one byte k, k bytes of key, then the file. Options bits 0-1: the
// file is there (0), missing (1), read-only (2) or held open by another process (3); bit 2: reads
// fail after (options >> 3) successful ones.
#include <string>

#include "fuzzkit.h"
#include "sim/sim.h"

namespace {

const char* const kPath = "..\\orv.cnf";
const char* const kPathHere = "../orv.cnf";

std::string Trimmed(const std::string& line) {
  const size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

std::string ExpectedValue(const std::string& file, const std::string& key, long readsThatWork) {
  const std::string wanted = fuzzkit::Lowered(key) + "=";
  bool first = true;
  for (std::string line : fuzzkit::LinesOf(file, readsThatWork).lines) {
    // An editor's UTF-8 byte-order mark in front of the first line is no part of it.
    if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line = line.substr(3);
    first = false;
    if (!line.empty() && line[0] == '_') line = fuzzkit::Unscrambled(line.substr(1));
    line = Trimmed(line);
    if (fuzzkit::Lowered(line.substr(0, wanted.size())) == wanted) return line.substr(wanted.size());
  }
  return std::string();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzkit::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t options = data[0];
  const size_t keySize = std::min<size_t>(data[1], size - 2);
  const std::string key(reinterpret_cast<const char*>(data) + 2, keySize);
  const std::string file(reinterpret_cast<const char*>(data) + 2 + keySize, size - 2 - keySize);
  enum { Present, Missing, ReadOnly, Held } state = decltype(state)(options & 3);
  const long readsThatWork = (options & 4) ? long(options >> 3) : -1;

  sim::Reset();
  ResetTextFiles();
  std::error_code ignored;
  std::filesystem::remove(kPathHere, ignored);
  if (state != Missing) sim::WriteFileBytes(kPathHere, file);
  if (state == ReadOnly) sim::SetReadOnly(kPathHere, true);
  if (state == Held) sim::HoldFile(kPathHere);
  if (readsThatWork >= 0)
    sim::InjectFault(
        {.call = "ReadFile", .nth = readsThatWork + 1, .fromThenOn = true, .error = ERROR_READ_FAULT});

  const std::string value = fuzzkit::Bytes(GetSetting(Text(kPath), Text(key.data(), key.size())));

  const std::string expected =
      state == Present || state == ReadOnly ? ExpectedValue(file, key, readsThatWork) : std::string();
  FUZZ_CHECK(value == expected, "key %s gives %s instead of %s", fuzzkit::Shown(key).c_str(),
             fuzzkit::Shown(value).c_str(), fuzzkit::Shown(expected).c_str());
  FUZZ_CHECK(sim::OpenFiles() == 0, "the lookup left a file open");
  FUZZ_CHECK(sim::FileExists(kPathHere), "the lookup did not create the missing file");
  FUZZ_CHECK(sim::ReadFileBytes(kPathHere) == (state == Missing ? std::string() : file),
             "the lookup changed the file");
  if (state == ReadOnly) sim::SetReadOnly(kPathHere, false);
  return 0;
}
