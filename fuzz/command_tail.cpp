// CommandTail over arbitrary command lines: the tail is the part of the zero-terminated line after
// the program's name and the blanks behind it, always a suffix of that line (so never anything
// past its end), and the same at every call. A quoted name without its closing quote gives the
// empty tail.
//
// Input: the command line in UTF-8, as the system keeps it wide; bytes after a zero byte lie beyond
// the line's end, and a byte that is no UTF-8 is U+FFFD in the line the program reads.
#include <string>

#include "fuzzkit.h"
#include "sim/world.h"

namespace {

std::string ExpectedTail(const std::string& line) {
  size_t i = 0;
  if (i < line.size() && line[i] == '"') {
    const size_t closing = line.find('"', 1);
    if (closing == std::string::npos) return std::string();
    i = closing + 1;
  } else if (i < line.size() && line[i] != ' ') {
    while (i < line.size() && (unsigned char)line[i] > 32) ++i;
  }
  while (i < line.size() && line[i] == ' ') ++i;
  return line.substr(i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string given(reinterpret_cast<const char*>(data), size);
  const std::string line =
      sim::detail::Narrow(CP_UTF8, sim::detail::WideOf(given.substr(0, given.find('\0'))));

  sim::Reset();
  sim::SetCommandLine(given);
  StartUp();
  const std::string tail = fuzzkit::Bytes(CommandTail());

  FUZZ_CHECK(tail.size() <= line.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0,
             "tail %s is no suffix of %s", fuzzkit::Shown(tail).c_str(), fuzzkit::Shown(line).c_str());
  const std::string expected = ExpectedTail(line);
  FUZZ_CHECK(tail == expected, "%s gives the tail %s instead of %s", fuzzkit::Shown(line).c_str(),
             fuzzkit::Shown(tail).c_str(), fuzzkit::Shown(expected).c_str());
  FUZZ_CHECK(fuzzkit::Bytes(CommandTail()) == tail, "a second call gives another tail");
  return 0;
}
