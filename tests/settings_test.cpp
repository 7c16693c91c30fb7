// The settings lookup over plain and scrambled key=value lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "introkit/kit.h"
#include "services/services.h"
#include "shared/shared.h"
#include "sim/sim.h"
#include "testkit.h"

namespace {

class SettingsTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    StartUp();
  }
  static std::string Lookup(const std::string& key) { return S(GetSetting(T("..\\orv.cnf"), T(key))); }
};

TEST_F(SettingsTest, LinesMatchByTheirTrimmedStartAndGiveTheRestAsTheValue) {
  struct Case {
    std::string file, key, value;
  } cases[] = {
      {"WinAmpPath=C:\\w.exe\r\n", "WinAmpPath", "C:\\w.exe"},
      {"WINAMPPATH=Keeps Case\r\n", "winampPath", "Keeps Case"},
      {"WinAmpPath =x\r\n", "WinAmpPath", ""},               // a blank before the "="
      {"   WinAmpPath=  x y  \r\n", "WinAmpPath", "  x y"},  // leading blanks of the value stay
      {"\tWinAmpPath=x\r\n", "WinAmpPath", ""},              // tabs are not trimmed
      {"k=first\r\nk=second\r\n", "k", "first"},
      {"WinAmpPathOld=x\r\nWinAmpPath=y\r\n", "WinAmpPath", "y"},  // a longer key is another key
      {"k=a=b\r\n", "k", "a=b"},
      {"k=\r\nk=later\r\n", "k", ""},       // an empty value still wins
      {"x\r\n=what\r\n", "", "what"},       // the empty key matches a line that begins with "="
      {"other\r\nk=v", "k", "v"},           // the last line without its line ending
      {"a=1\rk=v\r", "k", "v"},             // lone CR line endings
      {"a=1\nk=v\r\n", "k", ""},            // a lone LF stays inside the line
      {"\x8E=cp437\r\n", "\x84", "cp437"},  // code page 437 capitals are lowered too
      {" _k=v\r\n", "_k", "v"},             // a blank first: plain, even with "_" after it
      {"k=v\r\n\x1Ak=w\r\n", "k", "v"},
      {"\x1Ak=v\r\n", "k", ""},  // nothing after byte 26 is read
      {"", "k", ""},
  };
  for (const Case& c : cases) {
    sim::WriteFileBytes("../orv.cnf", c.file);
    EXPECT_EQ(Lookup(c.key), c.value) << c.file;
  }
}

TEST_F(SettingsTest, ScrambledLinesAreUnscrambledBeforeTheyAreCompared) {
  struct Case {
    std::string stored, key, value;
  } cases[] = {
      {"_o>v", "k", "v"},  // "k=v"
      {"_o>v", "_k", ""},  // the marker is not part of the key
      {S(ScrambleText(T("  WinAmpPath=C:\\Program Files\\Winamp\\winamp.exe  "), 1)), "winamppath",
       "C:\\Program Files\\Winamp\\winamp.exe"},
      {std::string("_p?\0|", 5), "k", "\xFFz"},  // a 255 in the value survives the trip
  };
  for (const Case& c : cases) {
    sim::WriteFileBytes("../orv.cnf", "plain=1\r\n" + c.stored + "\r\nk=later\r\n");
    EXPECT_EQ(Lookup(c.key), c.value) << c.stored;
  }
}

// Under the manifest the program's code page is UTF-8 while the user's legacy one stays 1252 (or
// 1251): a value saved in it is converted, a value that is valid UTF-8 is used as it is, and a
// program without the manifest reads every value as before.
TEST_F(SettingsTest, AValueThatIsNotUtf8IsReadInTheLegacyCodePageAndConverted) {
  const std::string musica1252 = "C:\\M\xFAsica\\winamp.exe", musicaUtf8 = "C:\\M\xC3\xBAsica\\winamp.exe";
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* what;
    UINT ansi, legacy;
    std::string file, value;
  } cases[] = {
      {"CP1252", 65001, 1252, "WinAmpPath=" + musica1252 + "\r\n", musicaUtf8},
      {"UTF-8", 65001, 1252, "WinAmpPath=" + musicaUtf8 + "\r\n", musicaUtf8},
      {"UTF-8 with a BOM", 65001, 1252, bom + "WinAmpPath=" + musicaUtf8 + "\r\n", musicaUtf8},
      {"CP1252 with a BOM", 65001, 1252, bom + "WinAmpPath=" + musica1252 + "\r\n", musicaUtf8},
      {"a BOM before a scrambled line", 65001, 1252,
       bom + S(ScrambleText(T("WinAmpPath=" + musica1252), 1)) + "\r\n", musicaUtf8},
      {"scrambled CP1252", 65001, 1252,
       "a=1\r\n" + S(ScrambleText(T("WinAmpPath=" + musica1252), 1)) + "\r\n", musicaUtf8},
      {"a BOM further down is part of its line", 65001, 1252, "a=1\r\n" + bom + "WinAmpPath=x\r\n", ""},
      {"CP1251", 65001, 1251, "WinAmpPath=D:\\\xCC\xF3\xE7\xFB\xEA\xE0\r\n",
       "D:\\\xD0\x9C\xD1\x83\xD0\xB7\xD1\x8B\xD0\xBA\xD0\xB0"},
      // One byte that is no UTF-8 makes the whole value a legacy one, its UTF-8-looking pair too.
      {"mixed", 65001, 1252, "WinAmpPath=Caf\xE9 \xC3\xA9\r\n", "Caf\xC3\xA9 \xC3\x83\xC2\xA9"},
      {"an undefined CP1252 byte", 65001, 1252, "WinAmpPath=\x81\r\n", "\xC2\x81"},
      {"without the manifest: CP1252", 1252, 1252, "WinAmpPath=" + musica1252 + "\r\n", musica1252},
      {"without the manifest: UTF-8", 1252, 1252, "WinAmpPath=" + musicaUtf8 + "\r\n", musicaUtf8},
      {"without the manifest, a Russian user", 1252, 1251, "WinAmpPath=" + musica1252 + "\r\n", musica1252},
      {"a user whose legacy page is UTF-8", 65001, 65001, "WinAmpPath=" + musica1252 + "\r\n", musica1252},
  };
  for (const Case& c : cases) {
    sim::Reset();
    sim::SetCodePages(c.ansi, c.legacy, 850);
    sim::WriteFileBytes("../orv.cnf", c.file);
    EXPECT_EQ(Lookup("WinAmpPath"), c.value) << c.what;
  }
}

TEST_F(SettingsTest, AConversionThatFailsLeavesTheValueAsItWasSaved) {
  for (const char* call : {"GetLocaleInfoA", "MultiByteToWideChar", "WideCharToMultiByte"}) {
    sim::Reset();
    sim::SetCodePages(65001, 1252, 850);
    sim::WriteFileBytes("../orv.cnf", "WinAmpPath=C:\\M\xFAsica\r\n");
    sim::InjectFault({call, 1});
    EXPECT_EQ(Lookup("WinAmpPath"), "C:\\M\xFAsica") << call;
    EXPECT_EQ(sim::FailedCalls().size(), 1u) << call;
  }
}

// The conversion's buffers come from Scratch; one must go back even where the heap cannot be
// asked for again.
TEST_F(SettingsTest, AScratchBufferGoesBackToTheHeapThatGaveIt) {
  const long held = sim::HeapBlocksHeld();
  void* buffer = Scratch(64);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(sim::HeapBlocksHeld(), held + 1);
  sim::InjectFault({.call = "GetProcessHeap", .fromThenOn = true});
  FreeScratch(buffer);
  FreeScratch(nullptr);
  EXPECT_EQ(Scratch(64), nullptr);
  sim::ClearFaults();
  EXPECT_EQ(sim::HeapBlocksHeld(), held);
}

TEST_F(SettingsTest, IntrokitShowsTheValuesLauncherUsesAndSaysWhichOneWasConverted) {
  sim::SetCodePages(65001, 1252, 850);
  sim::WriteFileBytes(
      "../orv.cnf",
      "\xEF\xBB\xBFWinAmpPath=C:\\M\xFAsica\\winamp.exe\r\nRealPlayerPath=C:\\R\xC3\xA9\\r.exe\r\n");
  Text out;
  EXPECT_EQ(SettingsReport(T("..\\orv.cnf"), out), KitDone);
  const std::string report = S(out);
  const std::string note = "Note: WinAmpPath is not UTF-8; launcher reads it in code page 1252.\r\n";
  for (const std::string& part :
       {std::string("WinAmpPath: line 1 wins (reads \"WinAmpPath=C:\\M\xC3\xBAsica\\winamp.exe\")"),
        "the value is \"" + Lookup("WinAmpPath") + "\".",
        "the value is \"" + Lookup("RealPlayerPath") + "\".", std::string("C:\\M\xC3\xBAsica\\winamp.exe"),
        note})
    EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
  EXPECT_EQ(report.find("RealPlayerPath is not UTF-8"), std::string::npos) << report;
  EXPECT_EQ(report.find("code page"), report.rfind("code page")) << "said once\n" << report;
  EXPECT_TRUE(IsUtf8(report.data(), report.size())) << report;
  EXPECT_LE(note.size() - 2, 80u);
}

TEST_F(SettingsTest, AMissingFileIsCreatedEmpty) {
  EXPECT_EQ(Lookup("WinAmpPath"), "");
  ASSERT_TRUE(sim::FileExists("../orv.cnf"));
  EXPECT_EQ(sim::ReadFileBytes("../orv.cnf"), "");
}

TEST_F(SettingsTest, AFileThatCannotBeCreatedOrReadGivesTheEmptyText) {
  sim::WriteFileBytes("../orv.cnf", "k=v\r\n");
  sim::SetReadOnly("../orv.cnf", true);
  EXPECT_EQ(Lookup("k"), "v");  // only the append open fails
  sim::SetReadOnly("../orv.cnf", false);

  sim::HoldFile("../orv.cnf");
  EXPECT_EQ(Lookup("k"), "");
  sim::ReleaseFile("../orv.cnf");
  EXPECT_EQ(sim::ReadFileBytes("../orv.cnf"), "k=v\r\n");

  EXPECT_EQ(S(GetSetting(T("no such folder\\orv.cnf"), T("k"))), "");
  EXPECT_FALSE(sim::FileExists("no such folder/orv.cnf"));

  EXPECT_EQ(sim::OpenFiles(), 0);
}

TEST_F(SettingsTest, TheLinesAfterTheFirstMatchAreNotRead) {
  sim::WriteFileBytes("../orv.cnf", "k=v\r\n" + std::string(10000, 'x'));
  EXPECT_EQ(Lookup("k"), "v");
  EXPECT_EQ(sim::ReadSizes().size(), 1u);
}

// A value with blanks is quoted when it names a program file as the process start finds it,
// also without its ".exe", and the look at a drive never raises the system's "No disk" box.
TEST_F(SettingsTest, APlayerPathWithBlanksIsQuotedWhenItNamesAFileWithOrWithoutExe) {
  sim::WriteFileBytes("../My Tools/amp.exe", "MZ");
  sim::WriteFileBytes("../My Tools/readme", "");
  const struct {
    const char* value;
    const char* program;
  } cases[] = {
      {"..\\My Tools\\amp.exe", "\"..\\My Tools\\amp.exe\""},
      {"..\\My Tools\\amp", "\"..\\My Tools\\amp\""},
      {"..\\My Tools\\readme", "\"..\\My Tools\\readme\""},
      {"..\\My Tools\\am", "..\\My Tools\\am"},
      {"..\\My Tools", "..\\My Tools"},  // a folder, also with ".exe" missing
      {"..\\My Tools\\amp /minimized", "..\\My Tools\\amp /minimized"},
  };
  SetErrorMode(0x4);  // the caller's own mode, put back after each look
  for (const auto& c : cases) {
    sim::ClearCalls();
    EXPECT_EQ(S(PlayerProgram(T(c.value))), c.program) << c.value;
    const std::vector<sim::Call>& calls = sim::Calls();
    for (size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].name != "GetFileAttributesA") continue;
      ASSERT_TRUE(i > 0 && i + 1 < calls.size()) << c.value;
      EXPECT_EQ(calls[i - 1].name + " " + calls[i - 1].args, "SetErrorMode 8001|4") << c.value;
      EXPECT_EQ(calls[i + 1].name + " " + calls[i + 1].args, "SetErrorMode 4|8001") << c.value;
    }
    EXPECT_GT(sim::CountCalls("GetFileAttributesA"), 0) << c.value;
  }
}

}  // namespace
