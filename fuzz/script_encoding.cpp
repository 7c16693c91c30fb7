// A script through DecideEncoding and ReadLine, against a decode of the whole file at once: the
// encoding that the rule gives (a UTF-8 or UTF-16LE byte-order mark, else valid UTF-8 text with a
// byte over 127, else OEM bytes, all of it up to the first byte 26), and the lines of the decoded
// text. The reader decodes a UTF-16 file 64 raw bytes at a time and reads every other file in
// 128-byte blocks, so every block edge of the file is a split point of the comparison.
//
// Input: a byte that puts a mark before the rest (0: none, 1: EF BB BF, 2: FF FE), a byte of
// faults (bits 0-1: 0 none, 1 ReadFile fails from the nth call on, 2 ReadFile fails once at the
// nth call, 3 SetFilePointer fails once at the nth call), a byte n - 1, then the file.
#include <string>

#include "fuzzkit.h"
#include "sim/sim.h"

namespace {

struct Decoded {
  TextEncoding encoding = OemEncoding;
  int32_t markSize = 0;
  std::string text;  // what the lines are read from: the characters in UTF-8, up to the end of the data
};

// Whole units of UTF-16LE: a pair of surrogates is one character, an unpaired one and an odd
// byte at the end are U+FFFD each.
std::string Utf8OfUtf16(const std::string& raw) {
  std::string text;
  size_t at = 0;
  auto unit = [&](size_t i) { return uint32_t(uint8_t(raw[i]) | uint8_t(raw[i + 1]) << 8); };
  while (at + 1 < raw.size()) {
    uint32_t code = unit(at);
    at += 2;
    if (code >= 0xD800 && code <= 0xDBFF && at + 1 < raw.size() && unit(at) >= 0xDC00 && unit(at) <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (unit(at) - 0xDC00);
      at += 2;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    text += fuzzkit::Utf8Of(code);
  }
  if (at < raw.size()) text += fuzzkit::Utf8Of(0xFFFD);
  return text;
}

Decoded Decode(const std::string& file) {
  Decoded decoded;
  const std::string looked = file.substr(0, file.find('\x1a'));
  if (looked.rfind("\xEF\xBB\xBF", 0) == 0) {
    decoded.encoding = Utf8Encoding;
    decoded.markSize = 3;
  } else if (looked.rfind("\xFF\xFE", 0) == 0) {
    decoded.encoding = Utf16Encoding;
    decoded.markSize = 2;
  } else if (fuzzkit::StrictUtf8(looked) &&
             std::any_of(looked.begin(), looked.end(), [](char c) { return uint8_t(c) >= 0x80; })) {
    decoded.encoding = Utf8Encoding;
  }
  const std::string body = file.substr(size_t(decoded.markSize));
  decoded.text = decoded.encoding == Utf16Encoding ? Utf8OfUtf16(body) : body;
  decoded.text = decoded.text.substr(0, decoded.text.find('\x1a'));
  return decoded;
}

const char* const EncodingNames[] = {"OEM", "UTF-8", "UTF-16"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzkit::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzkit::Input in(data, size);
  static const char* const marks[] = {"", "\xEF\xBB\xBF", "\xFF\xFE"};
  const std::string mark = marks[in.Byte() % 3];
  const int faults = in.Byte() & 3;
  const long nth = 1 + in.Byte();
  const std::string file = mark + in.Take(size);

  sim::Reset();
  ResetTextFiles();
  sim::WriteFileBytes("script.txt", file);
  if (faults == 1 || faults == 2)
    sim::InjectFault({.call = "ReadFile", .nth = nth, .fromThenOn = faults == 1, .error = ERROR_READ_FAULT});
  if (faults == 3) sim::InjectFault({.call = "SetFilePointer", .nth = nth, .error = ERROR_GEN_FAILURE});

  const int32_t number = FreeFileNumber();
  OpenText(number, "script.txt", ForReading);
  const size_t failedBefore = sim::FailedCalls().size();
  const bool readFailedBefore = ReadFailed(number);
  const EncodingFacts facts = DecideEncoding(number);
  // The reads of the look are those before the seek back to the start (the open's seek is the
  // first); without that seek the look ended at a failed read.
  long looks = 0;
  int seeks = 0;
  for (const sim::Call& call : sim::Calls()) {
    if (call.name == "SetFilePointer" && ++seeks == 2) break;
    if (call.name == "ReadFile") ++looks;
  }
  const bool failedInLook = (faults == 1 || faults == 2) && nth <= looks;
  // The look reads block after block up to the one that holds the first byte 26, and the next
  // one when the 26 ends its block (its first byte tells whether bytes follow the 26), or to the
  // empty read at the end; nothing after.
  const size_t end = file.find('\x1a');
  const bool endsBlock =
      end != std::string::npos && (end % fuzzkit::kBlock == fuzzkit::kBlock - 1 || end + 1 == file.size());
  const long wantLooks =
      long(end != std::string::npos ? end / fuzzkit::kBlock + 1 + endsBlock
                                    : (file.size() + fuzzkit::kBlock - 1) / fuzzkit::kBlock + 1);
  if (!faults) FUZZ_CHECK(looks == wantLooks, "the look made %ld reads instead of %ld", looks, wantLooks);
  const Decoded decoded = Decode(file);

  if (readFailedBefore || failedInLook) {
    // A read that fails ends the data, and the look with it: OEM, and nothing to read.
    FUZZ_CHECK(facts.encoding == OemEncoding && facts.markSize == 0, "%s after a failed read",
               EncodingNames[facts.encoding]);
  } else {
    FUZZ_CHECK(facts.encoding == decoded.encoding && facts.markSize == decoded.markSize,
               "%s with a mark of %d instead of %s with %d", EncodingNames[facts.encoding], facts.markSize,
               EncodingNames[decoded.encoding], decoded.markSize);
  }
  FUZZ_CHECK(!facts.ansiLetters || facts.encoding == OemEncoding, "ANSI letters in a %s text",
             EncodingNames[facts.encoding]);

  std::vector<std::string> lines;
  while (!AtEnd(number)) {
    lines.push_back(fuzzkit::Bytes(ReadLine(number)));
    FUZZ_CHECK(lines.size() <= file.size(), "more lines than bytes: the reader does not move on");
  }
  FUZZ_CHECK(ReadLine(number).Empty() && AtEnd(number), "the reader moves on past its end");

  // A failed seek of the open goes unnoticed, as the file is at its start anyway; every other
  // failed call ends the data.
  const std::vector<sim::Call> failedCalls = sim::FailedCalls();
  const bool failed = readFailedBefore || failedCalls.size() > failedBefore;
  const std::vector<std::string> expected = fuzzkit::SplitLines(decoded.text, false);
  FUZZ_CHECK(ReadFailed(number) == failed, "ReadFailed says %d after %zu failed calls", ReadFailed(number),
             failedCalls.size());
  if (failed)
    FUZZ_CHECK(lines.size() <= expected.size() + 1, "%zu lines of %zu after a failed read", lines.size(),
               expected.size());
  else
    FUZZ_CHECK(lines.size() == expected.size(), "%zu lines instead of %zu", lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    // After a failed read the last line given may be the one it fell into, lost.
    const bool lost = failed && i + 1 == lines.size() && lines[i].empty();
    FUZZ_CHECK(lost || (i < expected.size() && lines[i] == expected[i]), "line %zu is %s instead of %s",
               i + 1, fuzzkit::Shown(lines[i]).c_str(),
               i < expected.size() ? fuzzkit::Shown(expected[i]).c_str() : "none");
    // Decoded UTF-16, and text found to be UTF-8, give whole characters in every line.
    const bool whole =
        decoded.encoding == Utf16Encoding || (decoded.encoding == Utf8Encoding && !decoded.markSize);
    if (whole && !failed)
      FUZZ_CHECK(fuzzkit::StrictUtf8(lines[i]), "line %zu of a %s file is no UTF-8", i + 1,
                 EncodingNames[decoded.encoding]);
  }

  CloseText(number);
  FUZZ_CHECK(sim::OpenFiles() == 0);
  FUZZ_CHECK(sim::ReadFileBytes("script.txt") == file, "reading changed the file");
  return 0;
}
