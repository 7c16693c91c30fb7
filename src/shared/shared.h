// Shared library: settings lookup, line unscrambler, intro presenter,
// console window focus.
#pragma once

#include <cstdint>

#include "services/services.h"

// ---- Settings lookup (settings.cpp).
Text GetSetting(const Text& path, const Text& key);
// The same lookup on a file as it is: a missing file stays missing. line gets the number of the
// line that set the key, 0 for none.
Text FindSetting(const Text& path, const Text& key, int32_t* line = nullptr);
// The line as the lookup compares it: unscrambled when marked, blanks trimmed.
Text SettingLine(const Text& stored);
// Whether a line, as SettingLine gives it, sets the key; its value then.
bool LineSets(const Text& line, const Text& key, Text& value);
// The program part of a player's command line for a configured path: in double
// quotes where the path holds a blank, no quote, and names an existing file.
Text PlayerProgram(const Text& path);
// Whether a path names a file as the process start finds one: as written, or with ".exe".
bool NamesProgram(const Text& path);

// ---- Code pages (codepage.cpp).
// A settings value as the program uses it, UTF-8: bytes that are valid UTF-8 as they are; any
// other bytes were saved in the user's legacy ANSI code page (Notepad's "ANSI") and are converted,
// whatever the program's own code page. convertedFrom gets the code page a converted value was read
// in, else 0.
Text SettingValue(const Text& value, UINT* convertedFrom = nullptr);
// A settings file's first line without the UTF-8 byte-order mark that editors put in front.
Text WithoutByteOrderMark(const Text& firstLine);

// ---- The outside players (players.cpp).
// The settings file, in the folder above the script's.
extern const char* const SettingsFile;
// One outside player: what picks it, where its program is configured, how its command
// line is built and which of its windows are asked to close at the end.
struct PlayerRow {
  const char* extensions[3];  // any one found in the lower-cased tail picks the row
  const char* settingsKey;
  const char* titleMarker;   // watched for after the start, and closed first at the end
  const char* secondMarker;  // closed after the first, or null
  bool quotesFile;           // the file's name goes to a configured program in double quotes
};
// Tested in this order; the first row that matches wins, so ".rm" beats ".mp3".
constexpr int32_t PlayerCount = 2;
extern const PlayerRow PlayerTable[PlayerCount];
// The command line for a tail that no row takes, or whose row has no program configured; its
// first word names the companion, which the process start finds beside launcher.exe.
extern const char* const DefaultCommand;
// How long launcher waits at most for a started player's window, the console blank meanwhile.
constexpr int32_t PlayerWatchSeconds = 20;
// The row whose extension the lower-cased tail holds, and that extension; null for the default
// player, which makes no settings lookup at all.
const PlayerRow* ChoosePlayer(const Text& loweredTail, const char** extension = nullptr);
// What launcher starts for a tail, given its row and the row's configured path (empty for none).
struct PlayerStart {
  Text programPart;  // the command line ahead of the tail
  Text commandLine;
  UINT show;
  bool fileQuoted;  // the tail goes in double quotes
  bool watched;     // launcher waits for the player's window
};
PlayerStart PlayerCommand(const Text& tail, const PlayerRow* row, const Text& configured);

// ---- Line unscrambler (scramble.cpp).
// The first byte of a stored line that is scrambled.
constexpr char ScrambleMark = '_';
// The modulus of the shift; users need it to write scrambled lines by hand.
constexpr int32_t ScrambleModulus = 7;
Text ScrambleText(const Text& text, int32_t direction);

// ---- Intro presenter (intro.cpp).
// The intro script, in the working folder.
extern const char* const ScriptName;
// The pause after each text line, in units.
constexpr int32_t LinePauseUnits = 100000;
// The pause between starting the media and the intro, in units. It comes before the script's
// calibration is read, so it lasts nothing in practice.
constexpr int32_t MediaStartPauseUnits = 900000;
// BusyDelay's iterations per unit of pause and per unit of calibration.
constexpr long double BusyIterationsPerUnit = 1.25L;
extern float DelayFactor;
// The colours of the intro: yellow on blue.
constexpr int32_t IntroForeground = 14;
constexpr int32_t IntroBackground = 1;
// The whole intro from the script in the working folder, its row written back.
void RunIntro();
// What showing a script came to: whether it opened and was read to its end,
// and the cursor row that a run writes back (only when both hold).
struct IntroRun {
  bool opened = false;
  bool readWhole = false;
  int32_t row = 0;
};
// The intro from any script, the closing key wait included; the row is written
// back only when asked, so a preview leaves the script as it is.
IntroRun PresentIntro(const Text& script, bool writeRow);
// Opens a script for reading in the encoding it is shown in: the file's facts.
EncodingFacts OpenScript(int32_t number, const Text& name);
// The script's first two lines as the intro reads them: the pace, rounded and cut
// to 32 bits, and the calibration in single precision.
int32_t PaceOf(const Text& line);
float CalibrationOf(const Text& line);
// A line of a UTF-8 script goes to the console as characters, and a piece's
// pause counts them.
int32_t PrintPaced(const Text& line, int32_t pace, TextEncoding encoding = OemEncoding);
// A line is paced in pieces, each ending before a blank or '-'; the delimiter is printed with the
// piece before it and counts for no pause. Given the delimiter before this piece (0 at the
// start), gives the piece's text and its own delimiter, 0 for the line's last piece.
int32_t NextPiece(const Text& line, int32_t previous, Text& piece);
// The units of a piece's pause: pace x length in 32-bit arithmetic, so a product
// that wraps negative gives no pause.
int32_t PieceUnits(int32_t pace, int32_t length);
// BusyDelay's iterations for a piece and for the pause after a line, under a calibration value;
// INT32_MIN when the count leaves 32 bits.
int32_t PieceCount(float factor, int32_t pace, int32_t length);
int32_t LineCount(float factor);
int32_t BusyCount(int32_t units);  // iterations that BusyDelay runs for this many units
// The same under any calibration value; INT32_MIN when the count leaves 32 bits.
int32_t BusyCountWith(float factor, int32_t units);
void BusyDelay(int32_t units);

// ---- Console window focus (focus.cpp).
// Window searches look at the first 253 UTF-16 units of a title, cut before a character that
// would not fit whole: the programs have always read titles into a buffer of 255 with the count
// 254, the zero and one spare unit.
constexpr int32_t TitleLimit = 253;
// Every window enumeration passes this application value, which no callback reads.
constexpr LPARAM EnumerationValue = 123;
extern Text TitleToMatch;  // the wanted title of the window search that ran last
extern HWND FoundWindow;   // what the search that ran last found, null for nothing
void FocusOwnConsole();
HWND FindWindowByTitle(const Text& title);
BOOL CALLBACK FocusEnumProc(HWND window, LPARAM value);
// Titles are read wide and compared as UTF-8, whatever the program's code page: the console
// gives its title's narrow form in the console's code page, a window in the program's, and either
// loses the letters its page lacks. Empty when they cannot be read.
Text WindowTitle(HWND window);
Text ConsoleTitle();

// The windows that show the program's own console: what GetConsoleWindow gives; when that one is
// hidden (a pseudo console's), the window that owns it, a terminal's; and any window titled
// exactly as the console, as other terminals title theirs. cmd puts the command line into that
// title, so it often holds a player's marker; a window search notes the console before it
// enumerates, and leaves those windows alone.
extern HWND OwnConsoleWindow;
extern HWND OwnHostWindow;  // the visible window that shows it, null when none does
extern Text OwnConsoleTitle;
void NoteOwnConsole();
// Given the window's title as WindowTitle reads it.
bool IsOwnConsole(HWND window, const Text& title);
// A window of any console or terminal, by its class, or one that shows this program's console:
// never a player's, whatever its title holds (a terminal's is its focused tab's).
bool ShowsAConsole(HWND window, const Text& title);
