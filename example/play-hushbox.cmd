@echo off
rem The example: ..\hushbox.exe plays tune.mid while the console shows the intro.
rem A run consumes match.tmp, so each run copies intro.txt there first.
rem Explorer may start a batch file in another folder: pushd makes this
rem file's folder the working one, where match.tmp is read, below orv.cnf.
rem A name outside ASCII: when this file is saved as UTF-8 (Notepad's way),
rem put "chcp 65001 >nul" on a line before the one that names it. The console
rem keeps that code page for every program in it, until it is changed back.
rem To see what a line will do without playing anything, run it with
rem "introkit.exe plan hushbox" in place of "hushbox.exe":
rem "..\introkit.exe plan hushbox tune.mid".
pushd "%~dp0"
if not exist ..\hushbox.exe (
  echo hushbox.exe is not in the folder above this one: unpack the whole zip.
  pause
  popd
  exit /b 1
)
copy /y intro.txt match.tmp >nul
..\hushbox.exe tune.mid
popd
