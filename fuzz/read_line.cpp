// ReadLine and AtEnd over arbitrary file bytes: the lines are those of the line rules (CR LF or a
// lone CR ends a line, byte 26 ends the data), one read per 128-byte block, nothing after byte 26,
// and a read that fails loses only the line it falls into.
//
// Input: one byte of options, then the file. Options bit 0: reads fail from some point on, after
// (options >> 1) successful ones.
#include <string>

#include "fuzzkit.h"
#include "sim/sim.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzkit::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t options = data[0];
  const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  const long readsThatWork = (options & 1) ? long(options >> 1) : -1;

  sim::Reset();
  ResetTextFiles();
  sim::WriteFileBytes("script.txt", file);
  if (readsThatWork >= 0)
    sim::InjectFault(
        {.call = "ReadFile", .nth = readsThatWork + 1, .fromThenOn = true, .error = ERROR_READ_FAULT});

  const int32_t number = FreeFileNumber();
  OpenText(number, "script.txt", ForReading);
  FUZZ_CHECK(sim::OpenFiles() == 1);
  std::vector<std::string> lines;
  while (!AtEnd(number)) {
    const std::string line = fuzzkit::Bytes(ReadLine(number));
    FUZZ_CHECK(line.find('\r') == std::string::npos, "a line holds a CR: %s", fuzzkit::Shown(line).c_str());
    FUZZ_CHECK(line.find('\x1a') == std::string::npos, "a line holds byte 26: %s",
               fuzzkit::Shown(line).c_str());
    lines.push_back(line);
    FUZZ_CHECK(lines.size() <= file.size(), "more lines than bytes: the reader does not move on");
  }
  // At the end it stays there and gives nothing more.
  FUZZ_CHECK(ReadLine(number).Empty());
  FUZZ_CHECK(AtEnd(number));

  const fuzzkit::ExpectedRead expected = fuzzkit::LinesOf(file, readsThatWork);
  FUZZ_CHECK(lines.size() == expected.lines.size(), "%zu lines instead of %zu", lines.size(),
             expected.lines.size());
  for (size_t i = 0; i < lines.size(); ++i)
    FUZZ_CHECK(lines[i] == expected.lines[i], "line %zu is %s instead of %s", i + 1,
               fuzzkit::Shown(lines[i]).c_str(), fuzzkit::Shown(expected.lines[i]).c_str());

  // The log holds the reads that failed too.
  size_t reads = 0;
  for (const sim::Call& call : sim::Calls()) {
    if (call.name != "ReadFile") continue;
    ++reads;
    FUZZ_CHECK(call.args == "script.txt|128", "a read of %s", call.args.c_str());
  }
  FUZZ_CHECK(reads == expected.reads, "%zu reads instead of %zu", reads, expected.reads);

  CloseText(number);
  FUZZ_CHECK(sim::OpenFiles() == 0);
  FUZZ_CHECK(sim::ReadFileBytes("script.txt") == file, "reading changed the file");
  return 0;
}
