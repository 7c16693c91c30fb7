@echo off
rem The example: ..\launcher.exe plays tone.wav while the console shows the intro.
rem A run consumes match.tmp, so each run copies intro.txt there first.
rem Explorer may start a batch file in another folder: pushd makes this
rem file's folder the working one, where match.tmp is read, below orv.cnf.
rem A name outside ASCII: when this file is saved as UTF-8 (Notepad's way),
rem put "chcp 65001 >nul" on a line before the one that names it. The console
rem keeps that code page for every program in it, until it is changed back.
rem To see what a line will do without playing anything, run it with
rem "introkit.exe plan launcher" in place of "launcher.exe":
rem "..\introkit.exe plan launcher tone.wav".
pushd "%~dp0"
if not exist ..\launcher.exe (
  echo launcher.exe is not in the folder above this one: unpack the whole zip.
  pause
  popd
  exit /b 1
)
copy /y intro.txt match.tmp >nul
..\launcher.exe tone.wav
popd
