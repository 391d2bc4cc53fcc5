// The launch sequence: pick, write, start, wait for and delete one embedded payload.
#pragma once

#include <string>

namespace bitpick {

// True when the operating system is 64-bit (this 32-bit program then runs under WoW64).
bool IsWow64Os();

// The system's directory for temporary files (with its trailing backslash); empty when the
// system does not give one that fits the 260-unit path limit.
std::wstring TempRoot();

// A new, empty directory below tempRoot, made by this call; empty on failure.
std::wstring MakeTempDirectory(const std::wstring& tempRoot);

// Writes the RCDATA resource of this program named resourceName to a new file "a.exe" inside
// directory and returns its full path; empty when the resource is missing, unloadable or empty,
// or when the file could not be created new and written whole (a partial file is removed).
std::wstring ExtractPayload(const wchar_t* resourceName, const std::wstring& directory);

// The payload's command line: its quoted path and this program's arguments.
std::wstring BuildCommandLine(const std::wstring& payloadPath, const std::wstring& ownCommandLine);

// Starts the payload, waits for it without a time limit and prints its outcome. True when the
// process was created.
bool RunAndWait(const std::wstring& payloadPath, const std::wstring& ownCommandLine);

// The whole sequence for one payload; never throws.
void RunEmbedded(const std::wstring& ownCommandLine, const wchar_t* resourceName);

// A progress line to standard output, byte for byte as formatted (nothing when standard output
// is not connected).
void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A failure text to standard error, as UTF-8 with a line feed (nothing when not connected).
void Diagnose(const std::wstring& text);

}  // namespace bitpick
