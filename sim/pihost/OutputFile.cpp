/*
 * Stages output in a temporary file and puts it in place only on Commit. Open settles the target
 * and creates the temporary, Write, Seek and Read work through its handle, and Commit renames it
 * over the target or copies it into a special file. A non-empty staging_ marks a save in progress;
 * failure_ keeps the first write error, which makes Commit refuse. Discard ends a save from
 * whatever state it is in, and Open, a failing Commit and the destructor rely on that.
 */
#include "OutputFile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace pihost {
namespace {

namespace fs = std::filesystem;

constexpr int kNameAttempts = 16;  // names tried before giving up: 64 random bits each

std::string Folder(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

std::string BaseName(const std::string& path) { return fs::path(path).filename().string(); }

// Leading zeros keep the width at 16 digits, which ParseTemporaryName insists on: 255 gives
// "00000000000000ff". The 17th byte holds the terminator.
std::string Hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", (unsigned long long)value);
    return text;
}

// The path with "." and ".." resolved and links followed as far as it exists (for names of
// files that do not exist yet).
std::string Normal(const std::string& path) {
    std::error_code e;
    // Made absolute first, because a relative name whose first part does not exist could stay
    // relative and differ from its absolute spelling.
    const fs::path normal = fs::weakly_canonical(fs::absolute(fs::path(path), e), e);
    return e ? path : normal.lexically_normal().string();
}

}  // namespace

// ParseTemporaryName builds the same ".NAME.pihost-" on its own, so the two must change together
// or old temporaries are no longer recognised.
std::string TemporaryPrefix(const std::string& target) {
    std::string name = ".";
    name += BaseName(target);
    name += ".pihost-";
    return (fs::path(Folder(target)) / name).string();
}

// ".NAME.pihost-" LETTER PROCESS "-" 16 hex digits ".tmp"
bool ParseTemporaryName(const std::string& name, const std::string& base, char& platform, uint64_t& process) {
    std::string prefix = ".";
    prefix += base;
    prefix += ".pihost-";
    const std::string suffix = ".tmp";
    // The least length counts a letter and one digit (2), the dash (1) and 16 hex digits. Testing
    // it first keeps prefix and suffix from overlapping, so the middle's length below cannot wrap.
    if (name.size() < prefix.size() + 2 + 1 + 16 + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const size_t dash = middle.find('-');
    // For "p123-0123456789abcdef" the dash is at 4 and 21 - 4 - 1 leaves 16. A dash before
    // position 2 means no process number.
    if (dash == std::string::npos || dash < 2 || middle.size() - dash - 1 != 16) return false;
    platform = middle[0];
    process = 0;
    for (size_t i = 1; i < dash; ++i) {
        // The limit is tested before multiplying, so process * 10 + 9 still fits in 64 bits; a
        // longer number is rejected instead of wrapping.
        if (middle[i] < '0' || middle[i] > '9' || process > (UINT64_MAX - 9) / 10) return false;
        process = process * 10 + uint64_t(middle[i] - '0');
    }
    for (size_t i = dash + 1; i < middle.size(); ++i)
        if (std::strchr("0123456789abcdef", middle[i]) == nullptr) return false;
    return true;
}

std::vector<std::string> RemoveStaleTemporaries(const std::string& target) {
    std::vector<std::string> left;
    const std::string base = BaseName(target);
    std::error_code e;
    fs::directory_iterator it(Folder(target), e);
    if (e) return left;
    for (; it != fs::directory_iterator(); it.increment(e)) {
        if (e) break;
        const std::string name = it->path().filename().string();
        char platform = 0;
        uint64_t process = 0;
        if (!ParseTemporaryName(name, base, platform, process)) continue;
        // A process number means something only on the system that issued it, hence the letter
        // test. This process's own temporaries stay, since another OutputFile here may still be
        // writing one.
        if (platform == fileos::PlatformLetter() && process != fileos::ProcessId() && !fileos::ProcessAlive(process)) {
            fileos::Remove(it->path().string());
            std::error_code gone;
            if (!fs::exists(fs::symlink_status(it->path(), gone))) continue;
        }
        left.push_back(name);
    }
    return left;
}

bool OutputFile::Open(const std::string& path, std::string& error) {
    Discard();
    path_ = target_ = path;
    special_ = false;
    failure_.clear();
    if (path.empty()) {
        error = "an output file needs a name";
        return false;
    }
    // A link is followed to the file it leads to, which is replaced; the link is kept.
    if (fileos::IsLink(path) && !fileos::ResolveLink(path, target_, error)) return false;
    fileos::FileInfo info;
    if (!fileos::Inspect(target_, info, error)) return false;
    if (info.kind == fileos::Kind::Directory) {
        error = path + " is a directory";
        return false;
    }
    special_ = info.kind == fileos::Kind::Special;
    // A special file is written in place; its content waits in the temporary folder meanwhile.
    const std::string beside = special_ ? (fs::path(fileos::TemporaryFolder()) / "pihost-output").string() : target_;
    RemoveStaleTemporaries(beside);
    const std::string prefix = TemporaryPrefix(beside);
    // Replacing a regular file carries its permission bits over to the temporary, which becomes
    // the file after the rename; a new or special target uses the default.
    const uint32_t mode = info.kind == fileos::Kind::Regular ? info.mode : fileos::kDefaultMode;
    std::string reason;
    for (int attempt = 0; attempt < kNameAttempts && handle_ == fileos::kNoHandle; ++attempt) {
        const std::string name = prefix + fileos::PlatformLetter() + std::to_string(fileos::ProcessId()) + "-" +
                                 Hex(fileos::RandomBits()) + ".tmp";
        bool exists = false;
        handle_ = fileos::CreateNew(name, mode, exists, reason);
        if (handle_ != fileos::kNoHandle) staging_ = name;
        // Only a name already taken is worth another random one; other errors end the attempts at
        // once.
        if (!exists) break;
    }
    if (handle_ == fileos::kNoHandle) {
        error = "cannot create a temporary file " + (special_ ? "for " + path + " in " : "beside ") +
                (special_ ? fileos::TemporaryFolder() : path) + ": " + reason;
        return false;
    }
    return true;
}

bool OutputFile::Write(const void* data, size_t size) {
    // A failure sticks: later writes do nothing, so a caller such as WriteWholeFile can ignore the
    // result and still get the reason from Commit.
    if (!failure_.empty()) return false;
    if (handle_ == fileos::kNoHandle) {
        failure_ = "the file is not open";
        return false;
    }
    std::string reason;
    if (size > 0 && !fileos::Write(handle_, data, size, reason)) {
        failure_ = reason;
        return false;
    }
    return true;
}

int64_t OutputFile::Seek(int64_t offset, int whence) {
    return handle_ == fileos::kNoHandle ? -1 : fileos::Seek(handle_, offset, whence);
}

int64_t OutputFile::Read(void* data, size_t size) {
    return handle_ == fileos::kNoHandle ? -1 : fileos::Read(handle_, data, size);
}

int64_t OutputFile::Size() {
    const int64_t here = Seek(0, SEEK_CUR);
    const int64_t end = Seek(0, SEEK_END);
    if (here >= 0) Seek(here, SEEK_SET);
    return end;
}

// Closes the handle so that the writer can open the file by name. A close error is kept for
// Commit, and a second call just returns the same path.
const std::string& OutputFile::StagingPath() {
    std::string reason;
    if (handle_ != fileos::kNoHandle && !fileos::Close(handle_, reason) && failure_.empty()) failure_ = reason;
    handle_ = fileos::kNoHandle;
    return staging_;
}

bool OutputFile::Commit(std::string& error) {
    // staging_ is tested rather than handle_, which StagingPath may already have closed. It is
    // also empty after a failed Open, a Discard or an earlier Commit.
    if (staging_.empty()) {
        error = "cannot write " + path_ + ": it was not opened";
        return false;
    }
    std::string reason = failure_;
    if (handle_ != fileos::kNoHandle) {
        std::string closed;
        if (!fileos::Close(handle_, closed) && reason.empty()) reason = closed;
        handle_ = fileos::kNoHandle;
    }
    // With a reason already set neither branch runs, so a failed write or close leaves the target
    // untouched.
    if (reason.empty() && !special_) {
        fileos::Replace(staging_, target_, reason);
    } else if (reason.empty()) {
        const fileos::Handle in = fileos::OpenForReading(staging_, reason);
        const fileos::Handle out = in == fileos::kNoHandle ? fileos::kNoHandle : fileos::OpenForWriting(target_, reason);
        if (out != fileos::kNoHandle) {
            std::vector<unsigned char> block(1 << 16);
            for (;;) {
                // Copies in blocks of 65536 bytes: 150000 bytes normally go as 65536, 65536 and
                // 18928, then a read of 0 ends the loop with no reason set.
                const int64_t got = fileos::Read(in, block.data(), block.size());
                if (got < 0) reason = "cannot read back the temporary file " + staging_;
                if (got <= 0 || !fileos::Write(out, block.data(), size_t(got), reason)) break;
            }
            std::string closed;
            if (!fileos::Close(out, closed) && reason.empty()) reason = closed;
        }
        std::string ignored;
        if (in != fileos::kNoHandle) fileos::Close(in, ignored);
    }
    if (!reason.empty()) {
        error = "cannot write " + path_ + ": " + reason;
        Discard();
        return false;
    }
    // A rename has already used up the temporary's name, but a copy leaves the file behind.
    // Clearing staging_ leaves a later Discard nothing to remove.
    if (special_) fileos::Remove(staging_);
    staging_.clear();
    return true;
}

void OutputFile::Discard() {
    if (handle_ != fileos::kNoHandle) {
        std::string ignored;
        fileos::Close(handle_, ignored);
        handle_ = fileos::kNoHandle;
    }
    if (!staging_.empty()) fileos::Remove(staging_);
    staging_.clear();
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string& error) {
    OutputFile file;
    if (!file.Open(path, error)) return false;
    file.Write(data, size);
    return file.Commit(error);
}

bool WriteThroughPath(const std::string& path, const std::function<bool(const std::string& staged)>& write,
                      std::string& error) {
    OutputFile file;
    if (!file.Open(path, error)) return false;
    // A false answer returns without touching error, so the reason has to come from `write`
    // itself; the destructor removes the temporary.
    if (!write(file.StagingPath())) return false;
    return file.Commit(error);
}

bool SameFile(const std::string& a, const std::string& b) {
    fileos::FileInfo x, y;
    std::string ignored;
    if (!fileos::Inspect(a, x, ignored) || !fileos::Inspect(b, y, ignored)) return false;
    // Missing files have no identity to compare, so two of them match by resolved name, as
    // "out.wav" and "./out.wav" do before either exists.
    if (x.kind == fileos::Kind::Missing || y.kind == fileos::Kind::Missing)
        return x.kind == y.kind && Normal(a) == Normal(b);
    return x.device == y.device && x.file == y.file;
}

bool CheckOutputsApart(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs,
                       std::string& error) {
    for (size_t o = 0; o < outputs.size(); ++o) {
        if (outputs[o].path.empty()) continue;
        const auto clash = [&](const NamedFile& other) {
            if (other.path.empty() || !SameFile(outputs[o].path, other.path)) return false;
            error = outputs[o].role + " " + outputs[o].path + " is the same file as " + other.role + " " + other.path +
                    "; nothing is written";
            return true;
        };
        // Inputs are compared before the exemption for special files, so a device given as both
        // input and output is still a clash.
        for (const NamedFile& in : inputs)
            if (clash(in)) return false;
        // Two outputs may both be a device or a FIFO (the null device for both): each is
        // written in place, neither replaces the other.
        fileos::FileInfo info;
        std::string ignored;
        if (fileos::Inspect(outputs[o].path, info, ignored) && info.kind == fileos::Kind::Special) continue;
        for (size_t p = 0; p < o; ++p)
            if (clash(outputs[p])) return false;
    }
    return true;
}

}  // namespace pihost
