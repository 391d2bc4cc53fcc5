// The command-line host's writer of output files: a regular file is replaced whole or left as it
// was, special files and links are never replaced, one file is never both read and written, and
// temporaries neither pile up nor stop a save.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "OutputFile.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;
using pihost::OutputFile;
using pihost::SameFile;
using pihost::WriteWholeFile;

// A process number no process has on either system (above Linux's largest, never handed out on
// Windows).
constexpr uint64_t kEndedProcess = uint64_t(1) << 30;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(::testing::TempDir()) / (std::string("pihost-output-") + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code e;
        fs::remove_all(dir_, e);
    }
    std::string At(const std::string& name) const { return (dir_ / name).string(); }
    // The names in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A temporary name as a save of `target` by `process` makes it.
    std::string Temporary(const std::string& target, uint64_t process, int n) const {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016x", n);
        return pihost::TemporaryPrefix(At(target)) + pihost::fileos::PlatformLetter() + std::to_string(process) + "-" +
               hex + ".tmp";
    }

    fs::path dir_;
};

TEST_F(OutputFileTest, ReplacesARegularFileWholeOrNotAtAll) {
    std::string error;
    // A new file, then the same replaced: nothing else is left in the folder.
    ASSERT_TRUE(WriteWholeFile(At("out.bin"), std::string("first"), error)) << error;
    ASSERT_TRUE(WriteWholeFile(At("out.bin"), std::string("second, longer"), error)) << error;
    EXPECT_EQ(Slurp(At("out.bin")), "second, longer");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.bin"});

    // Written but never committed: the file as it was, no temporary.
    {
        OutputFile file;
        ASSERT_TRUE(file.Open(At("out.bin"), error)) << error;
        ASSERT_TRUE(file.Write("partial", 7));
    }
    EXPECT_EQ(Slurp(At("out.bin")), "second, longer");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.bin"});

    // A sound file writer seeks back to fill in its header.
    OutputFile file;
    ASSERT_TRUE(file.Open(At("out.bin"), error)) << error;
    ASSERT_TRUE(file.Write("....body", 8));
    EXPECT_EQ(file.Seek(0, SEEK_SET), 0);
    ASSERT_TRUE(file.Write("HEAD", 4));
    EXPECT_EQ(file.Size(), 8);
    EXPECT_EQ(file.Seek(0, SEEK_CUR), 4);
    ASSERT_TRUE(file.Commit(error)) << error;
    EXPECT_EQ(Slurp(At("out.bin")), "HEADbody");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.bin"});
}

TEST_F(OutputFileTest, RefusesADirectoryAndAMissingFolder) {
    fs::create_directory(dir_ / "folder");
    std::string error;
    EXPECT_FALSE(WriteWholeFile(At("folder"), std::string("x"), error));
    EXPECT_NE(error.find("is a directory"), std::string::npos) << error;
    EXPECT_FALSE(WriteWholeFile(At("no-such-folder/out.bin"), std::string("x"), error));
    EXPECT_NE(error.find("cannot create a temporary file beside"), std::string::npos) << error;
    EXPECT_EQ(Names(), std::vector<std::string>{"folder"});
    EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
}

// Leftovers of saves that were ended: a hundred of an ended process, a hundred of this one (still
// running: kept) and a hundred under the names an older writer tried in turn. None stops a save;
// the ended process's are cleared by it.
TEST_F(OutputFileTest, StaleTemporariesNeverStopASave) {
    Put(At("out.bin"), "old");
    for (int i = 0; i < 100; ++i) {
        Put(Temporary("out.bin", kEndedProcess, i), "stale");
        Put(Temporary("out.bin", pihost::fileos::ProcessId(), i), "busy");
        Put(At("out.bin.tmp" + std::to_string(i)), "older");
    }
    ASSERT_EQ(Names().size(), 301u);
    std::string error;
    ASSERT_TRUE(WriteWholeFile(At("out.bin"), std::string("new"), error)) << error;
    EXPECT_EQ(Slurp(At("out.bin")), "new");
    const std::vector<std::string> left = pihost::RemoveStaleTemporaries(At("out.bin"));
    EXPECT_EQ(left.size(), 100u);
    const std::string mine = pihost::fileos::PlatformLetter() + std::to_string(pihost::fileos::ProcessId()) + "-";
    for (const std::string& name : left) EXPECT_NE(name.find(mine), std::string::npos) << name;
    EXPECT_EQ(Names().size(), 201u);
}

// One file by any spelling; files that do not exist yet by their normal form.
TEST_F(OutputFileTest, SameFileByAnySpelling) {
    Put(At("in.wav"), "in");
    Put(At("other.wav"), "other");
    fs::create_directory(dir_ / "sub");
    std::error_code e;
    fs::create_hard_link(dir_ / "in.wav", dir_ / "hard.wav", e);
    const bool hardLinks = !e;
#ifndef _WIN32
    fs::create_symlink("in.wav", dir_ / "soft.wav");
    fs::create_symlink("../in.wav", dir_ / "sub" / "up.wav");
#endif
    const fs::path cwd = fs::current_path();
    fs::current_path(dir_ / "sub");
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    std::vector<Case> cases = {
        {"../in.wav", "../in.wav", true},        {"../in.wav", "./../in.wav", true},
        {"../in.wav", "../sub/../in.wav", true}, {"../in.wav", "../other.wav", false},
        {"new.wav", "./new.wav", true},          {"new.wav", "../sub/new.wav", true},
        {"new.wav", "../new.wav", false},        {"../in.wav", "new.wav", false},
    };
    if (hardLinks) cases.push_back({"../in.wav", "../hard.wav", true});
#ifndef _WIN32
    cases.push_back({"../in.wav", "../soft.wav", true});
    cases.push_back({"../soft.wav", "up.wav", true});
    cases.push_back({"../other.wav", "up.wav", false});
#endif
    for (const Case& c : cases) EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.a << " and " << c.b;
    const std::string absolute = (dir_ / "in.wav").string();
    EXPECT_TRUE(SameFile(absolute, "../in.wav"));

    std::string error;
    EXPECT_FALSE(pihost::CheckOutputsApart({{"IN", "../in.wav"}}, {{"OUT", "./../sub/../in.wav"}}, error));
    EXPECT_EQ(error, "OUT ./../sub/../in.wav is the same file as IN ../in.wav; nothing is written");
    EXPECT_FALSE(pihost::CheckOutputsApart({{"IN", "../in.wav"}}, {{"OUT", "a.f32"}, {"--summary", "./a.f32"}}, error));
    EXPECT_EQ(error, "--summary ./a.f32 is the same file as OUT a.f32; nothing is written");
    EXPECT_TRUE(pihost::CheckOutputsApart({{"IN", "../in.wav"}, {"--settings", ""}},
                                          {{"OUT", "../other.wav"}, {"--summary", ""}}, error));
    fs::current_path(cwd);
    EXPECT_EQ(Slurp(absolute), "in");
}

#ifndef _WIN32

// A device, a FIFO and a link to them are written in place and stay what they were; a link to a
// regular file is followed (the file replaced, the link kept); a link that leads nowhere is
// refused. Devices are stand-ins made here (as root), never the system's own.
TEST_F(OutputFileTest, SpecialFilesAndLinksAreNeverReplaced) {
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::mknod(At("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
    }
    ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0600), 0);
    Put(At("target.bin"), "old");
    ::chmod(At("target.bin").c_str(), 0666);
    fs::create_symlink("target.bin", dir_ / "link.bin");
    fs::create_symlink("fifo", dir_ / "link-fifo");
    fs::create_symlink("missing.bin", dir_ / "dangling");

    // What the FIFO's reader receives.
    std::string heard;
    std::thread reader([&] { heard = Slurp(At("fifo")); });
    std::string error;
    EXPECT_TRUE(WriteWholeFile(At("link-fifo"), std::string("through the fifo"), error)) << error;
    reader.join();
    EXPECT_EQ(heard, "through the fifo");

    if (root) {
        EXPECT_TRUE(WriteWholeFile(At("null"), std::string("into the device"), error)) << error;
    }
    EXPECT_TRUE(WriteWholeFile(At("link.bin"), std::string("new"), error)) << error;
    EXPECT_EQ(Slurp(At("target.bin")), "new");
    EXPECT_FALSE(WriteWholeFile(At("dangling"), std::string("x"), error));
    EXPECT_NE(error.find("is a symbolic link to a file that does not exist"), std::string::npos) << error;

    struct stat st {};
    ASSERT_EQ(::lstat(At("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::lstat(At("link-fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat(At("link.bin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat(At("target.bin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0666u) << "the permission bits of the file replaced, whatever the umask";
    if (root) {
        ASSERT_EQ(::lstat(At("null").c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    EXPECT_FALSE(fs::exists(dir_ / "missing.bin"));
    std::vector<std::string> expected = {"dangling", "fifo", "link-fifo", "link.bin", "target.bin"};
    if (root) expected.insert(expected.begin() + 4, "null");
    EXPECT_EQ(Names(), expected);
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A save ended half-way leaves the file as it was and one temporary; the next save clears it.
TEST_F(OutputFileTest, AKilledSaveLeavesOneTemporaryTheNextClears) {
    Put(At("out.bin"), "old");
    for (int round = 0; round < 3; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            OutputFile file;
            std::string error;
            if (!file.Open(At("out.bin"), error) || !file.Write("half", 4)) _exit(2);
            ::raise(SIGKILL);
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(Slurp(At("out.bin")), "old");
        EXPECT_EQ(Names().size(), 2u) << "one temporary, however many saves were ended";
        // Its process has ended: the next writer takes it away before making its own.
        OutputFile next;
        std::string error;
        ASSERT_TRUE(next.Open(At("out.bin"), error)) << error;
        EXPECT_EQ(Names().size(), 2u);
        if (round == 2) {
            ASSERT_TRUE(next.Write("new", 3));
            ASSERT_TRUE(next.Commit(error)) << error;
        }
    }
    EXPECT_EQ(Slurp(At("out.bin")), "new");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.bin"});
}

// A full disk: the writes fail (here past a file size limit, in a child process), the error says
// why, the file is as it was and no temporary is left, empty or not. A device that is full (a
// stand-in of the full device made here, as root: never the system's own) fails the same way and
// stays a device.
TEST_F(OutputFileTest, AFullDiskLeavesTheFileAndNoTemporary) {
    Put(At("out.bin"), "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        const std::string big(1 << 20, 'x');
        const bool written = WriteWholeFile(At("out.bin"), big, error);
        _exit(written ? 1 : error.find(std::strerror(EFBIG)) != std::string::npos ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Slurp(At("out.bin")), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.bin"});

    if (::geteuid() != 0) GTEST_SKIP() << "not root: no device stand-in";
    ASSERT_EQ(::mknod(At("full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0) << std::strerror(errno);
    std::string error;
    EXPECT_FALSE(WriteWholeFile(At("full"), std::string("x"), error));
    EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
    struct stat st {};
    ASSERT_EQ(::lstat(At("full").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(Names(), (std::vector<std::string>{"full", "out.bin"}));
}

#else

// The null device is written in place: nothing is made beside it or in the working folder.
TEST_F(OutputFileTest, TheNullDeviceIsWrittenInPlace) {
    const fs::path cwd = fs::current_path();
    fs::current_path(dir_);
    std::string error;
    EXPECT_TRUE(WriteWholeFile("NUL", std::string("into the device"), error)) << error;
    fs::current_path(cwd);
    EXPECT_TRUE(Names().empty());
}

#endif

}  // namespace
