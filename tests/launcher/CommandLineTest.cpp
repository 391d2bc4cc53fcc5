// The rule by which the launcher passes its own arguments on to a payload.
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const wchar_t* raw;          // the launcher's command line as the system hands it over
    const wchar_t* programName;  // its first element as the command-line splitter reads it
    const wchar_t* forwarded;    // what the payload gets after its own quoted path
};

TEST(LauncherCommandLine, ForwardsEverythingFromTheSpaceAfterTheProgramName) {
    const Case cases[] = {
        // No arguments, quoted or not: nothing to forward.
        {LR"("C:\Setup\bitpick.exe")", LR"(C:\Setup\bitpick.exe)", L""},
        {LR"(C:\Setup\bitpick.exe)", LR"(C:\Setup\bitpick.exe)", L""},
        // A quoted path, a space and two switches: the space and the switches, unchanged.
        {LR"("C:\Setup\bitpick.exe" /S -quiet)", LR"(C:\Setup\bitpick.exe)", L" /S -quiet"},
        {LR"(C:\Setup\bitpick.exe /S)", LR"(C:\Setup\bitpick.exe)", L" /S"},
        // Spaces inside the quoted program path are not argument separators.
        {LR"("C:\My Setup\bitpick.exe" /S)", LR"(C:\My Setup\bitpick.exe)", L" /S"},
        // Runs of spaces and quoted arguments pass as they are.
        {LR"("C:\Setup\bitpick.exe"   "D:\a b" x  )", LR"(C:\Setup\bitpick.exe)", LR"(   "D:\a b" x  )"},
        // A trailing space alone is still forwarded (the payload sees no argument in it).
        {LR"("C:\Setup\bitpick.exe" )", LR"(C:\Setup\bitpick.exe)", L" "},
        // An empty command line (the splitter then names the program file itself).
        {L"", LR"(C:\Setup\bitpick.exe)", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(bitpick::ForwardedArguments(c.raw, c.programName), c.forwarded);
        // The payload's own path is quoted: the temporary directory may contain spaces.
        EXPECT_EQ(bitpick::PayloadCommandLine(LR"(C:\Documents and Settings\Temp\t1A2.tmp\a.exe)", c.raw, c.programName),
                  std::wstring(LR"("C:\Documents and Settings\Temp\t1A2.tmp\a.exe")") + c.forwarded);
    }
}

}  // namespace
