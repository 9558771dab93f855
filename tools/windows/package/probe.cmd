@echo off
rem The vornimp probe: checks the library and an import module, step by step.
rem
rem   probe.cmd --dir "C:\Moduly KX" --module modul.dll --territory T1 --code KOD
rem   probe.cmd --help
rem
rem It runs Java from JAVA_HOME (JAVA_HOME\bin\java.exe) when JAVA_HOME is set,
rem else the java.exe on the PATH. That Java must be 32-bit (vornimp.dll is a
rem 32-bit library) and of version 17 or later. The login text comes from the
rem environment variable VORNIMP_LOGIN or is asked for; it is never an argument.
setlocal
set "VORNIMP_HERE=%~dp0"
set "VORNIMP_JAVA="
if not defined JAVA_HOME goto path
if exist "%JAVA_HOME%\bin\java.exe" (
  set "VORNIMP_JAVA=%JAVA_HOME%\bin\java.exe"
  goto found
)
echo probe: JAVA_HOME is "%JAVA_HOME%", but it holds no bin\java.exe. Set JAVA_HOME to a 32-bit Java 17 or later. 1>&2
exit /b 2

:path
for %%J in (java.exe) do set "VORNIMP_JAVA=%%~$PATH:J"
if defined VORNIMP_JAVA goto found
echo probe: no Java found: JAVA_HOME is not set and no java.exe is on the PATH. Install a 32-bit Java 17 or later and set JAVA_HOME to it. 1>&2
exit /b 2

:found
rem vornimp.dll loads only into a 32-bit Java: ask this one what it is.
set "VORNIMP_SETTINGS=%TEMP%\vornimp-probe-%RANDOM%%RANDOM%.txt"
"%VORNIMP_JAVA%" -XshowSettings:properties -version > "%VORNIMP_SETTINGS%" 2>&1
find "sun.arch.data.model = 64" "%VORNIMP_SETTINGS%" > nul 2>&1
if not errorlevel 1 (
  del "%VORNIMP_SETTINGS%" > nul 2>&1
  echo probe: "%VORNIMP_JAVA%" is a 64-bit Java; vornimp.dll is 32-bit and loads only into a 32-bit Java. Set JAVA_HOME to a 32-bit Java 17 or later. 1>&2
  exit /b 2
)
del "%VORNIMP_SETTINGS%" > nul 2>&1

"%VORNIMP_JAVA%" -cp "%VORNIMP_HERE%vornimp-probe.jar;%VORNIMP_HERE%vornimp.jar" ^
  "-Dvornimp.library=%VORNIMP_HERE%vornimp.dll" ^
  "-Dvornimp.probe.native=%VORNIMP_HERE%vornimp_probe_native.dll" ^
  -Dvornimp.probe.name=probe.cmd vorn.probe.Probe %*
exit /b %ERRORLEVEL%
