// How bitpick turns its own command line into a payload's: the OS-free part, so that both
// builds can test it. Launch.cpp supplies the program name as the system's command-line
// splitter reads it.
#pragma once

#include <string>
#include <string_view>

namespace bitpick {

// The arguments to pass on: everything of the raw command line from the first space after the
// program name to the end, that space included; empty when there is no such space. The
// program name is looked up verbatim (first occurrence); trailing spaces of it do not count.
std::wstring ForwardedArguments(std::wstring_view rawCommandLine, std::wstring_view programName);

// The payload's command line: its path in double quotes (the temporary directory may contain
// spaces), then the forwarded arguments.
std::wstring PayloadCommandLine(std::wstring_view payloadPath, std::wstring_view rawCommandLine,
                                std::wstring_view programName);

}  // namespace bitpick
