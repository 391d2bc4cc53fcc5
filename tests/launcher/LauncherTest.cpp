// The real bitpick.exe (and two test builds of it) started as a user would start it, with its
// standard output and error redirected, a temporary directory of the test's own and stand-in
// payloads that record what they see (payload/Payload.cpp).
//
// BITPICK_TEST_SECOND names the payload that the system under test must pick second: EXEX32 in
// a 32-bit Wine prefix, EXEX64 in a 64-bit one. The EXEX64 stand-in is a real 64-bit program, so
// in the 64-bit prefix its record must say 64; the others are 32-bit programs.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), bytes, nullptr, nullptr);
    return out;
}

std::wstring Environment(const wchar_t* name) {
    wchar_t value[1024];
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

std::wstring ProgramDirectory() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring directory = path;
    return directory.substr(0, directory.find_last_of(L'\\'));
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Names inside a directory (without "." and "..").
std::vector<std::wstring> List(const std::wstring& directory) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

void RemoveTree(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        for (const std::wstring& name : List(path)) RemoveTree(path + L"\\" + name);
        RemoveDirectoryW(path.c_str());
    } else {
        DeleteFileW(path.c_str());
    }
}

std::string ReadAll(HANDLE pipe) {
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    return text;
}

std::string ReadFileText(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string text = ReadAll(file);
    CloseHandle(file);
    return text;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t begin = 0;
    for (size_t at; (at = text.find(separator, begin)) != std::string::npos; begin = at + 1)
        parts.push_back(text.substr(begin, at - begin));
    parts.push_back(text.substr(begin));
    return parts;
}

// "Hello <code>" with a non-zero code becomes "Hello <code>"; any other number stays, so that
// the comparison with the expected text fails.
std::string MaskErrorCodes(const std::string& text) {
    std::string out;
    size_t begin = 0;
    for (size_t at; (at = text.find("Hello ", begin)) != std::string::npos;) {
        size_t end = at + 6;
        if (end < text.size() && text[end] == '-') ++end;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        const std::string number = text.substr(at + 6, end - at - 6);
        out += text.substr(begin, at - begin);
        out += number.empty() || std::stol(number) == 0 ? "Hello " + number : "Hello <code>";
        begin = end;
    }
    return out + text.substr(begin);
}

// What one payload recorded when it started.
struct PayloadRun {
    std::string name;
    std::string bits;         // pointer width of the running process: "32" or "64"
    std::string module;       // its own file, as the system loaded it
    std::string commandLine;  // as it received it
};

struct Outcome {
    DWORD exitCode = 0xDEADBEEF;
    std::string out;                      // standard output
    std::string err;                      // standard error
    std::vector<std::string> events;      // "<name> start" and "<name> end", in order
    std::vector<PayloadRun> runs;         // one per start
    std::vector<std::wstring> tempItems;  // what the temporary directory holds afterwards
};

// Why the EXEX64 stand-in may not be a 64-bit program in this build.
#ifdef BITPICK_TEST_X64_MISSING
const char* const kX64Note = BITPICK_TEST_X64_MISSING;
#else
const char* const kX64Note = "";
#endif

const char* const kFirstSucceeded =
    "Process finished.\n"
    "Process exit code = 0xFF\n"
    "Thread exit code = 0xFF\n"
    "CreateProcess succeeded\n";

std::string SecondSucceeded(const std::string& second) {
    const char* code = second == "EXEX64" ? "0x40" : "0x20";
    return std::string("Process finished.\n") + "Process exit code = " + code + "\n" + "Thread exit code = " + code +
           "\n" + "CreateProcess succeeded\n";
}

class LauncherTest : public testing::Test {
protected:
    void SetUp() override {
        second_ = Utf8(Environment(L"BITPICK_TEST_SECOND"));
        ASSERT_TRUE(second_ == "EXEX32" || second_ == "EXEX64") << "BITPICK_TEST_SECOND must name the second payload";
        savedTmp_ = Environment(L"TMP");
        savedTemp_ = Environment(L"TEMP");
        wchar_t systemTemp[MAX_PATH] = {};
        ASSERT_NE(GetTempPathW(MAX_PATH, systemTemp), 0u);
        static int serial = 0;
        root_ = std::wstring(systemTemp) + L"bitpick-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(++serial);
        ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
    }

    void TearDown() override {
        SetEnvironmentVariableW(L"TMP", savedTmp_.empty() ? nullptr : savedTmp_.c_str());
        SetEnvironmentVariableW(L"TEMP", savedTemp_.empty() ? nullptr : savedTemp_.c_str());
        SetEnvironmentVariableW(L"BITPICK_TEST_RECORD", nullptr);
        RemoveTree(root_);
    }

    // A new temporary directory for the launcher (its TMP and TEMP).
    std::wstring NewTempDirectory() {
        const std::wstring directory = root_ + L"\\tmp" + std::to_wstring(++temps_);
        EXPECT_TRUE(CreateDirectoryW(directory.c_str(), nullptr));
        return directory;
    }

    // Starts <program>.exe from the test's folder with the command line <quoted program path> +
    // arguments (or the bare path), waits for it and collects what it and its payloads left.
    Outcome Launch(const std::wstring& program, const std::wstring& arguments, const std::wstring& temp,
                   bool quotePath = true) {
        Outcome outcome;
        const std::wstring path = ProgramDirectory() + L"\\" + program + L".exe";
        const std::wstring record = root_ + L"\\records" + std::to_wstring(++launches_) + L".txt";
        SetEnvironmentVariableW(L"TMP", temp.c_str());
        SetEnvironmentVariableW(L"TEMP", temp.c_str());
        SetEnvironmentVariableW(L"BITPICK_TEST_RECORD", record.c_str());

        SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
        HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
        EXPECT_TRUE(CreatePipe(&outRead, &outWrite, &inheritable, 0));
        EXPECT_TRUE(CreatePipe(&errRead, &errWrite, &inheritable, 0));
        SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

        std::wstring commandLine = (quotePath ? L"\"" + path + L"\"" : path) + arguments;
        std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
        writable.push_back(L'\0');
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = outWrite;
        startup.hStdError = errWrite;
        PROCESS_INFORMATION process = {};
        const BOOL created = CreateProcessW(nullptr, writable.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                            &startup, &process);
        CloseHandle(outWrite);
        CloseHandle(errWrite);
        EXPECT_TRUE(created) << "cannot start " << Utf8(path) << ": error " << GetLastError();
        std::thread errReader([&] { outcome.err = ReadAll(errRead); });
        if (created) {
            std::thread outReader([&] { outcome.out = ReadAll(outRead); });
            if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
                ADD_FAILURE() << Utf8(program) << " did not end within two minutes";
                TerminateProcess(process.hProcess, 1);
                WaitForSingleObject(process.hProcess, INFINITE);
            }
            GetExitCodeProcess(process.hProcess, &outcome.exitCode);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
            outReader.join();
        }
        errReader.join();
        CloseHandle(outRead);
        CloseHandle(errRead);

        for (const std::string& line : Split(ReadFileText(record), '\n')) {
            if (line.empty()) continue;
            const std::vector<std::string> fields = Split(line, '\t');
            if (fields.size() < 2) {
                ADD_FAILURE() << "malformed record: " << line;
                continue;
            }
            outcome.events.push_back(fields[0] + " " + fields[1]);
            if (fields[1] == "start") {
                EXPECT_EQ(fields.size(), 5u) << line;
                if (fields.size() == 5) outcome.runs.push_back({fields[0], fields[2], fields[3], fields[4]});
            }
        }
        outcome.tempItems = List(temp);
        return outcome;
    }

    // The checks that hold for every launch: exit code 0, and every temporary directory that
    // the launch made is left behind empty.
    void ExpectCleanEnd(const Outcome& outcome, const std::wstring& temp) {
        EXPECT_EQ(outcome.exitCode, 0u);
        for (const std::wstring& name : outcome.tempItems) {
            const std::wstring item = temp + L"\\" + name;
            EXPECT_TRUE(GetFileAttributesW(item.c_str()) & FILE_ATTRIBUTE_DIRECTORY)
                << Utf8(item) << " is not a directory";
            EXPECT_TRUE(List(item).empty()) << Utf8(item) << " is not empty";
        }
    }

    // Every payload ran with its own bitness, from "a.exe" in a directory of its own, directly
    // inside the launcher's temporary directory, with its own quoted path followed by the
    // forwarded arguments.
    void ExpectPayloadRuns(const Outcome& outcome, const std::wstring& temp, const std::string& forwarded) {
        std::set<std::string> directories;
        for (const PayloadRun& run : outcome.runs) {
            SCOPED_TRACE(run.name);
            EXPECT_EQ(run.bits, run.name == "EXEX64" ? "64" : "32") << kX64Note;
            EXPECT_EQ(run.commandLine, "\"" + run.module + "\"" + forwarded);
            const size_t slash = run.module.find_last_of('\\');
            ASSERT_NE(slash, std::string::npos);
            EXPECT_EQ(Lower(run.module.substr(slash + 1)), "a.exe");
            const std::string directory = run.module.substr(0, slash);
            const size_t parent = directory.find_last_of('\\');
            ASSERT_NE(parent, std::string::npos);
            EXPECT_EQ(Lower(directory.substr(0, parent)), Lower(Utf8(temp)));
            const std::wstring name(directory.begin() + long(parent) + 1, directory.end());
            EXPECT_NE(std::find(outcome.tempItems.begin(), outcome.tempItems.end(), name), outcome.tempItems.end())
                << directory << " is gone";
            EXPECT_TRUE(directories.insert(Lower(directory)).second) << "directory used twice: " << directory;
        }
    }

    std::string second_;
    std::wstring root_;

private:
    std::wstring savedTmp_, savedTemp_;
    int temps_ = 0;
    int launches_ = 0;
};

TEST_F(LauncherTest, PrefixIsOfTheExpectedBitness) {
    // The system under test must really be what the expectations below assume.
    BOOL wow64 = FALSE;
    ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
    EXPECT_EQ(wow64 != FALSE, second_ == "EXEX64");
}

TEST_F(LauncherTest, RunsFirstPayloadThenTheOneForTheBitnessWithTheOwnArguments) {
    struct Case {
        const wchar_t* arguments;  // after the launcher's path
        bool quotePath;
        const char* forwarded;  // after each payload's quoted path
    };
    const Case cases[] = {
        {L"", true, ""},
        {L" /quiet -norestart", true, " /quiet -norestart"},
        {L"  --dir \"C:\\Program Files\\x\"  ", true, "  --dir \"C:\\Program Files\\x\"  "},
        {L" /S", false, " /S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "arguments \"" << Utf8(c.arguments) << "\"");
        if (!c.quotePath && ProgramDirectory().find(L' ') != std::wstring::npos) continue;
        const std::wstring temp = NewTempDirectory();
        const Outcome outcome = Launch(L"bitpick", c.arguments, temp, c.quotePath);
        ExpectCleanEnd(outcome, temp);
        // Strictly one after the other: the second starts only after the first ended.
        EXPECT_EQ(outcome.events, (std::vector<std::string>{"FIRSTEXE start", "FIRSTEXE end", second_ + " start",
                                                             second_ + " end"}));
        ExpectPayloadRuns(outcome, temp, c.forwarded);
        // One directory per run, nothing else.
        EXPECT_EQ(outcome.tempItems.size(), 2u);
        EXPECT_EQ(outcome.out, kFirstSucceeded + SecondSucceeded(second_));
        EXPECT_EQ(outcome.err, "");
    }
}

TEST_F(LauncherTest, EveryRunGetsADirectoryOfItsOwn) {
    const std::wstring temp = NewTempDirectory();
    const Outcome first = Launch(L"bitpick", L"", temp);
    const Outcome again = Launch(L"bitpick", L"", temp);
    ExpectCleanEnd(again, temp);
    ASSERT_EQ(first.runs.size(), 2u);
    ASSERT_EQ(again.runs.size(), 2u);
    std::set<std::string> directories;
    for (const Outcome* outcome : {&first, &again})
        for (const PayloadRun& run : outcome->runs)
            directories.insert(Lower(run.module.substr(0, run.module.find_last_of('\\'))));
    EXPECT_EQ(directories.size(), 4u);
    EXPECT_EQ(again.tempItems.size(), 4u);
}

TEST_F(LauncherTest, MissingOrEmptyPayloadFailsToStartAndTheNextStillRuns) {
    // bitpick_gaps carries no FIRSTEXE and an empty EXEX64.
    const std::wstring temp = NewTempDirectory();
    const Outcome outcome = Launch(L"bitpick_gaps", L" /x", temp);
    ExpectCleanEnd(outcome, temp);
    EXPECT_EQ(outcome.tempItems.size(), 2u);
    if (second_ == "EXEX32") {
        EXPECT_EQ(MaskErrorCodes(outcome.out), "Hello <code>\n" + SecondSucceeded(second_));
        EXPECT_EQ(outcome.events, (std::vector<std::string>{"EXEX32 start", "EXEX32 end"}));
        ExpectPayloadRuns(outcome, temp, " /x");
        EXPECT_EQ(outcome.err, "Failed to get resource  FIRSTEXE\n");
    } else {
        EXPECT_EQ(MaskErrorCodes(outcome.out), "Hello <code>\nHello <code>\n");
        EXPECT_TRUE(outcome.events.empty());
        EXPECT_EQ(outcome.err, "Failed to get resource  FIRSTEXE\nResource size of 0 for  EXEX64\n");
    }
}

TEST_F(LauncherTest, PayloadNotWrittenWholeNeverRuns) {
    // bitpick_shortwrite writes only half of each payload, as a full disk would.
    const std::wstring temp = NewTempDirectory();
    const Outcome outcome = Launch(L"bitpick_shortwrite", L"", temp);
    ExpectCleanEnd(outcome, temp);
    EXPECT_TRUE(outcome.events.empty()) << "a partly written payload was started";
    EXPECT_EQ(MaskErrorCodes(outcome.out), "Hello <code>\nHello <code>\n");
    // One failure text per payload, naming the file in its run's directory, which is left empty.
    ASSERT_EQ(outcome.tempItems.size(), 2u);
    const std::string prefix = "Failure writing temp resource file:  ";
    std::vector<std::string> lines = Split(outcome.err, '\n');
    ASSERT_EQ(lines.size(), 3u) << outcome.err;
    EXPECT_EQ(lines[2], "");
    lines.pop_back();
    std::set<std::string> named;
    for (const std::string& line : lines) {
        ASSERT_EQ(line.substr(0, prefix.size()), prefix) << line;
        named.insert(Lower(line.substr(prefix.size())));
    }
    std::set<std::string> expected;
    for (const std::wstring& name : outcome.tempItems) expected.insert(Lower(Utf8(temp + L"\\" + name + L"\\a.exe")));
    EXPECT_EQ(named, expected);
}

}  // namespace
