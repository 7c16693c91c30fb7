@echo off
rem The example: ..\launcher.exe plays tone.wav while the console shows the intro.
rem A run consumes match.tmp, so each run copies intro.txt there first.
rem Explorer may start a batch file in another folder: pushd makes this
rem file's folder the working one, where match.tmp is read, below orv.cnf.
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
