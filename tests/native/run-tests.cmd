@echo off
rem Runs the console tests on the release unpacked beside this folder, or on the programs
rem of the folder given with --programs; more: consoletest.exe --list, README.txt.
"%~dp0consoletest.exe" %*
exit /b %errorlevel%
