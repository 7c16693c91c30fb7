// introkit's line fitting (FittedLine, Fitted), its quoting (Quoted) and its reports on a script
// (check) and a settings file (settings): every row fits 79 console cells, counted as characters
// in the cells they take where the row is UTF-8 and as bytes where it is not; fitting loses,
// adds and reorders nothing but blanks at the breaks and the indent of a continuation row; a
// line that is UTF-8 is broken and cut between characters only; the reports leave the file as
// it was.
//
// A settings file saved in an ANSI code page is reported as launcher reads it: its value
// converted, and in UTF-8.
//
// Input: a byte of choices (modulo 5: fit a line, quote it, check a script, report on a settings
// file, report on a settings file of one line saved in code page 1252 whose value is the rest; the
// byte / 5 modulo 21: the continuation indent), then the line, the file or the value.
#include <string>

#include "fuzzkit.h"
#include "introkit/kit.h"
#include "platform/cellwidth.h"
#include "sim/sim.h"

namespace {

std::vector<std::string> Rows(const std::string& text) {
  std::vector<std::string> rows;
  for (size_t start = 0;;) {
    const size_t end = text.find("\r\n", start);
    rows.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return rows;
    start = end + 2;
  }
}

// The rows of a text without the breaks between them.
std::string Joined(const std::string& text) {
  std::string joined;
  for (const std::string& row : Rows(text)) joined += row;
  return joined;
}

// A console shows a UTF-8 row as characters (one past U+FFFF as U+FFFD) and any other byte by byte.
size_t CellsIn(const std::string& text, bool utf8) {
  if (!utf8) return text.size();
  size_t cells = 0;
  for (uint32_t code : fuzzkit::Utf8Characters(text)) cells += code <= 0xFFFF && IsFullWidth(code) ? 2 : 1;
  return cells;
}

size_t CellsOf(const std::string& row) {
  return CellsIn(row, fuzzkit::StrictUtf8(row));
}

std::string WithoutBlanks(const std::string& text) {
  std::string kept;
  for (char c : text)
    if (c != ' ') kept += c;
  return kept;
}

// Fitted text against the text it came from: rows of at most KitColumns cells, whole characters
// where the text was UTF-8, and nothing changed but blanks and the breaks between rows.
void CheckFitted(const std::string& original, const std::string& fitted, const char* what) {
  const std::vector<std::string> rows = Rows(fitted);
  const bool utf8 = fuzzkit::StrictUtf8(original);
  for (size_t i = 0; i < rows.size(); ++i) {
    FUZZ_CHECK(CellsOf(rows[i]) <= size_t(KitColumns), "%s: row %zu takes %zu cells: %s", what, i + 1,
               CellsOf(rows[i]), fuzzkit::Shown(rows[i]).c_str());
    FUZZ_CHECK(!utf8 || fuzzkit::StrictUtf8(rows[i]), "%s: row %zu cuts a character: %s", what, i + 1,
               fuzzkit::Shown(rows[i]).c_str());
  }
  FUZZ_CHECK(WithoutBlanks(Joined(fitted)) == WithoutBlanks(Joined(original)),
             "%s: fitting lost or moved something of %s: %s", what, fuzzkit::Shown(original).c_str(),
             fuzzkit::Shown(fitted).c_str());
}

void CheckFittedLine(const std::string& line, int32_t indent) {
  const std::string fitted = fuzzkit::Bytes(FittedLine(Text(line.data(), line.size()), indent));
  CheckFitted(line, fitted, "FittedLine");
  const std::vector<std::string> rows = Rows(fitted);
  if (CellsOf(line) <= size_t(KitColumns))
    FUZZ_CHECK(fitted == line, "a line that fits is broken: %s", fuzzkit::Shown(fitted).c_str());
  for (size_t i = 1; i < rows.size(); ++i)
    FUZZ_CHECK(rows[i].compare(0, size_t(indent), std::string(size_t(indent), ' ')) == 0,
               "row %zu lacks its indent of %d: %s", i + 1, indent, fuzzkit::Shown(rows[i]).c_str());

  // Each row is the next piece of the line, as full as the rule lets it be: a break at blanks
  // leaves the next word no room, a cut inside a run no room for the next character.
  const bool utf8 = fuzzkit::StrictUtf8(line);
  size_t at = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string piece = i ? rows[i].substr(std::min(rows[i].size(), size_t(indent))) : rows[i];
    FUZZ_CHECK(line.compare(at, piece.size(), piece) == 0, "row %zu is not the next piece of %s: %s", i + 1,
               fuzzkit::Shown(line).c_str(), fuzzkit::Shown(rows[i]).c_str());
    at += piece.size();
    if (i + 1 == rows.size()) break;
    const size_t cells = CellsIn(rows[i], utf8);
    if (at < line.size() && line[at] == ' ') {
      const size_t word = line.find_first_not_of(' ', at);
      if (word == std::string::npos) break;
      const size_t wordEnd = std::min(line.find(' ', word), line.size());
      FUZZ_CHECK(cells + (word - at) + CellsIn(line.substr(word, wordEnd - word), utf8) > size_t(KitColumns),
                 "row %zu breaks before a word that fits: %s", i + 1, fuzzkit::Shown(fitted).c_str());
      at = word;
    } else if (at < line.size()) {
      uint32_t code = 0;
      const size_t next = utf8 ? at + std::max<size_t>(1, fuzzkit::Utf8SequenceAt(line, at, &code)) : at + 1;
      FUZZ_CHECK(cells + CellsIn(line.substr(at, next - at), utf8) > size_t(KitColumns),
                 "row %zu is cut before a character that fits: %s", i + 1, fuzzkit::Shown(fitted).c_str());
    }
  }
}

// How Quoted shows the bytes it keeps: a control byte as its code in angle brackets.
std::string Escaped(const std::string& text) {
  std::string shown;
  for (char c : text) {
    const uint8_t code = uint8_t(c);
    shown += code < 32 || code == 127 ? "<" + std::to_string(code) + ">" : std::string(1, c);
  }
  return shown;
}

// The text whole, or a start of it that ends between characters and is cut where about 100
// bytes are reached, with "..." after it.
void CheckQuoted(const std::string& text) {
  const std::string quoted = fuzzkit::Bytes(Quoted(Text(text.data(), text.size())));
  FUZZ_CHECK(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"', "not quoted: %s",
             fuzzkit::Shown(quoted).c_str());
  const std::string inner = quoted.substr(1, quoted.size() - 2);
  if (inner == Escaped(text)) {
    FUZZ_CHECK(text.size() <= 100 || fuzzkit::Utf8Characters(text).size() <= 100,
               "a text of %zu bytes is shown whole", text.size());
    return;
  }
  FUZZ_CHECK(text.size() > 100, "a text of %zu bytes is cut: %s", text.size(),
             fuzzkit::Shown(quoted).c_str());
  FUZZ_CHECK(inner.size() >= 3 && inner.compare(inner.size() - 3, 3, "...") == 0, "a cut without \"...\": %s",
             fuzzkit::Shown(quoted).c_str());
  const std::string kept = inner.substr(0, inner.size() - 3);
  size_t bytes = 0;
  while (bytes < text.size() && Escaped(text.substr(0, bytes + 1)).size() <= kept.size()) ++bytes;
  FUZZ_CHECK(Escaped(text.substr(0, bytes)) == kept, "the kept part is no start of the text: %s",
             fuzzkit::Shown(quoted).c_str());
  FUZZ_CHECK(bytes >= 97 && fuzzkit::Utf8Characters(text.substr(0, bytes)).size() <= 100,
             "%zu bytes kept of %zu", bytes, text.size());
  if (fuzzkit::StrictUtf8(text))
    FUZZ_CHECK(fuzzkit::StrictUtf8(kept), "the cut splits a character: %s", fuzzkit::Shown(quoted).c_str());
}

// A report as RunKit prints it, fitted line by line. utf8: the report's lines come from a file
// that is UTF-8 (or read as UTF-8), so they must be so too, whatever is quoted or cut.
void CheckReport(const Text& report, bool utf8) {
  const std::string raw = fuzzkit::Bytes(report);
  std::string fitted;
  const std::vector<std::string> lines = Rows(raw);
  for (size_t i = 0; i < lines.size(); ++i) {
    CheckFittedLine(lines[i], 2);
    fitted += (i ? "\r\n" : "") + fuzzkit::Bytes(FittedLine(Text(lines[i].data(), lines[i].size()), 2));
    if (utf8)
      FUZZ_CHECK(fuzzkit::StrictUtf8(lines[i]), "a report on a UTF-8 file has a line that is not: %s",
                 fuzzkit::Shown(lines[i]).c_str());
  }
  FUZZ_CHECK(fuzzkit::Bytes(Fitted(report)) == fitted, "the report is fitted otherwise than line by line");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzkit::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzkit::Input in(data, size);
  const uint8_t choices = in.Byte();
  const std::string rest = in.Take(size);
  sim::Reset();
  ResetTextFiles();
  switch (choices % 5) {
    case 0: {
      const int32_t indent = choices / 5 % 21;
      CheckFittedLine(rest.substr(0, rest.find("\r\n")), indent);
      CheckFitted(rest, fuzzkit::Bytes(Fitted(Text(rest.data(), rest.size()))), "Fitted");
      break;
    }
    case 1:
      CheckQuoted(rest);
      break;
    case 2: {
      sim::WriteFileBytes("script.txt", rest);
      const ScriptFacts facts = ReadScript("script.txt");
      Text out;
      ScriptReport("script.txt", facts, 1e9L, out);
      CheckReport(out, fuzzkit::StrictUtf8(rest) || rest.rfind("\xFF\xFE", 0) == 0);
      FUZZ_CHECK(sim::ReadFileBytes("script.txt") == rest, "check changed the script");
      break;
    }
    case 3: {
      sim::SetCodePages(CP_UTF8, 1252, 437);
      sim::WriteFileBytes("orv.cnf", rest);
      Text out;
      SettingsReport("orv.cnf", out);
      // A scrambled line unscrambles to any bytes at all.
      CheckReport(out, fuzzkit::StrictUtf8(rest) && rest.find(ScrambleMark) == std::string::npos);
      FUZZ_CHECK(sim::ReadFileBytes("orv.cnf") == rest, "settings changed the file");
      break;
    }
    default: {
      // A value that the line rules keep as it is and that Quoted shows as it is: no control byte
      // (line ends and byte 26 among them), no blank to trim.
      std::string value = rest;
      for (char& c : value)
        if (c == ' ' || uint8_t(c) < 32 || uint8_t(c) == 127) c = 'x';
      if (fuzzkit::StrictUtf8(value) || value[0] == ScrambleMark) return 0;
      const std::string file = "WinAmpPath=" + value + "\r\n";
      sim::SetCodePages(CP_UTF8, 1252, 437);
      sim::WriteFileBytes("orv.cnf", file);
      Text out;
      SettingsReport("orv.cnf", out);
      CheckReport(out, true);
      // The start of the value as launcher reads it, whole characters of it.
      const std::vector<uint32_t> characters = fuzzkit::Utf8Characters(fuzzkit::LegacyToUtf8(value, 1252));
      std::string start;
      for (size_t i = 0; i < characters.size() && i < 30; ++i) start += fuzzkit::Utf8Of(characters[i]);
      FUZZ_CHECK(fuzzkit::Bytes(out).find(start) != std::string::npos,
                 "the report does not show %s as read: %s", fuzzkit::Shown(start).c_str(),
                 fuzzkit::Shown(fuzzkit::Bytes(out)).c_str());
      FUZZ_CHECK(sim::ReadFileBytes("orv.cnf") == file, "settings changed the file");
      break;
    }
  }
  FUZZ_CHECK(sim::OpenFiles() == 0, "a file is left open");
  return 0;
}
