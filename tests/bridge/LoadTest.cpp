// LoadPlugin with real libraries, always by a bare file name: the entry points it looks for, the
// failures and their message, the release of the library, and the core lib (the identity's
// file name) found through the system's library search (beside the program, never in the current folder;
// natively ahead of that wherever LD_LIBRARY_PATH points).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "TestOs.h"
#include "WrapperFixture.h"
#include "identity/ModuleIdentity.h"
#include "os/Os.h"

namespace {

namespace fs = std::filesystem;
using namespace bridgetest;

constexpr const char* kCoreLib = identity::kCoreLibName;

// A loadable probe, held by the test so that its configuration and log outlive the wrapper's
// reference to the same library.
class CLoadableProbe {
public:
    explicit CLoadableProbe(const char* fileName) : fLibrary(os::LoadLibraryByName(fileName)) {
        fConfigure = reinterpret_cast<ConfigureProc>(os::FindSymbol(fLibrary, "ProbeConfigure"));
        fReport = reinterpret_cast<ReportProc>(os::FindSymbol(fLibrary, "ProbeReport"));
    }
    ~CLoadableProbe() { Release(); }
    bool Loaded() const { return fConfigure != nullptr && fReport != nullptr; }
    void Configure(const std::string& text) { fConfigure(text.c_str()); }
    std::string Report() const {
        const int32_t length = fReport(nullptr, 0);
        std::string log(size_t(length) + 1, '\0');
        fReport(log.data(), length + 1);
        log.resize(size_t(length));
        return log;
    }
    void Release() {
        os::ReleaseLibrary(fLibrary);
        fLibrary = nullptr;
    }

private:
    using ConfigureProc = void(VSTCALL*)(const char*);
    using ReportProc = int32_t(VSTCALL*)(char*, int32_t);
    os::LibraryHandle fLibrary;
    ConfigureProc fConfigure = nullptr;
    ReportProc fReport = nullptr;
};

// Taken once, while the current folder is still the one the program was started in (natively
// the program's own path may be relative to it).
fs::path ProgramFolder() {
    static const fs::path folder =
        fs::absolute(fs::path(os::ModulePath(reinterpret_cast<void*>(&ProgramFolder), 4096)).parent_path());
    return folder;
}

fs::path LibraryOf(const AEffect* effect) {
    return fs::path(os::ModulePath(reinterpret_cast<void*>(effect->dispatcher), 4096));
}

constexpr const char* kFirstLine = "Plug-in core lib failed to load.";

// A load failure's message: its first line, and the second split into the file's bare name,
// where it was found (empty when the text names no place) and the cause.
struct SFailureText {
    std::string first, name, foundAt, cause;
};

SFailureText SplitFailure(const std::string& text) {
    SFailureText parts;
    const size_t feed = text.find('\n');
    parts.first = text.substr(0, feed);
    if (feed == std::string::npos) return parts;
    const std::string second = text.substr(feed + 1);
    const size_t colon = second.find(": ");
    const std::string file = second.substr(0, colon);
    parts.cause = colon == std::string::npos ? std::string() : second.substr(colon + 2);
    const size_t open = file.find(" (");
    if (open != std::string::npos && file.back() == ')') {
        parts.name = file.substr(0, open);
        parts.foundAt = file.substr(open + 2, file.size() - open - 3);
    } else {
        parts.name = file;
    }
    return parts;
}

TEST(EntryPoints, MainThenCapitalMainThenVSTPluginMainAreLookedFor) {
    struct {
        const char* library;
        const char* entry;  // null: none found
    } cases[] = {{PROBE_ALL, "main"}, {PROBE_CAPITAL, "Main"}, {PROBE_LINUX, "VSTPluginMain"}, {PROBE_NONE, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        CLoadableProbe library(c.library);
        ASSERT_TRUE(library.Loaded());
        library.Configure("askatentry=1,16\naskatopen=16\n");
        std::string log;
        {
            CPluginWrapper wrapper(nullptr);
            int32_t result = 0;
            const auto shown = testos::MessagesShownDuring([&] { result = wrapper.LoadPlugin(c.library); });
            if (c.entry == nullptr) {
                EXPECT_EQ(result, CPluginWrapper::kNoEffect);
                ASSERT_EQ(shown.size(), 1u);
                EXPECT_EQ(SplitFailure(shown[0].text).first, kFirstLine);
                EXPECT_EQ(shown[0].caption, "");
                EXPECT_TRUE(shown[0].okButtonOnly);
                EXPECT_EQ(library.Report(), "");
                continue;
            }
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(shown.empty());
            EXPECT_TRUE(wrapper.EffectOpen());
            log = library.Report();
        }
        EXPECT_EQ(log, "entry " + std::string(c.entry) +
                           "\nhost 1 = 2\nhost 16 = 44100\ndispatcher 0 0 0 0\nhost 16 = 0\ndispatcher 10 0 0 44100\n");
        EXPECT_EQ(library.Report(), log + "dispatcher 1 0 0 0\n");
    }
}

// Every way a library found by the search can fail to give an effect is shown with the file's
// name, where it was found and the cause; the wrapper then works without an effect.
TEST(EntryPoints, EachFailureIsShownWithTheFileWhereItWasFoundAndTheCause) {
    struct {
        const char* library;
        const char* config;
        const char* cause;
        const char* log;  // what the library saw
    } cases[] = {
        {PROBE_NONE, "", "no entry point (it exports none of main, Main and VSTPluginMain)", ""},
        {PROBE_ALL, "nullentry=1\n", "its entry point returned no effect", "entry main\n"},
        {PROBE_ALL, "magic=0x12345678\n", "bad magic 0x12345678 (an effect starts with 'VstP')", "entry main\n"},
        {PROBE_LINUX, "nulldispatcher=1\n", "its effect has no dispatcher", "entry VSTPluginMain\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + c.config);
        CLoadableProbe library(c.library);
        ASSERT_TRUE(library.Loaded());
        library.Configure(c.config);
        CPluginWrapper wrapper(nullptr);
        int32_t result = 0;
        const auto shown = testos::MessagesShownDuring([&] { result = wrapper.LoadPlugin(c.library); });
        EXPECT_EQ(result, CPluginWrapper::kNoEffect);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].caption, "");
        EXPECT_TRUE(shown[0].okButtonOnly);
        const SFailureText text = SplitFailure(shown[0].text);
        EXPECT_EQ(text.first, kFirstLine);
        EXPECT_EQ(text.name, c.library);
        EXPECT_TRUE(!text.foundAt.empty() && fs::equivalent(text.foundAt, ProgramFolder() / c.library)) << shown[0].text;
        EXPECT_EQ(text.cause, c.cause);
        EXPECT_EQ(library.Report(), c.log);
        EXPECT_FALSE(wrapper.EffectOpen());
        ExpectBehavesWithoutEffect(wrapper, nullptr);
    }
}

TEST(CoreLibRelease, TheLibraryIsReleasedWhateverBecameOfItsEffect) {
    struct {
        const char* library;
        const char* config;
    } cases[] = {{PROBE_ALL, ""}, {PROBE_ALL, "magic=0\n"}, {PROBE_ALL, "nulldispatcher=1\n"},
                 {PROBE_ALL, "nullentry=1\n"}, {PROBE_NONE, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + c.config);
        ASSERT_FALSE(testos::LibraryLoaded(c.library));
        CLoadableProbe library(c.library);
        library.Configure(c.config);
        auto wrapper = std::make_unique<CPluginWrapper>(nullptr);
        testos::MessagesShownDuring([&] { wrapper->LoadPlugin(c.library); });
        library.Release();
        wrapper.reset();
        EXPECT_FALSE(testos::LibraryLoaded(c.library));
    }
}

TEST(CoreLib, AMissingCoreLibShowsTheMessageAndLeavesAWorkingWrapper) {
    CPluginWrapper wrapper(nullptr);
    int32_t result = 0;
    const auto shown = testos::MessagesShownDuring([&] { result = wrapper.LoadPlugin("QEL missing core lib.dll"); });
    EXPECT_EQ(result, CPluginWrapper::kNoEffect);
    ASSERT_EQ(shown.size(), 1u);
    const SFailureText text = SplitFailure(shown[0].text);
    EXPECT_EQ(text.first, kFirstLine);
    // Found nowhere: the name alone, and the system's reason after the cause.
    EXPECT_EQ(text.name, "QEL missing core lib.dll");
    EXPECT_EQ(text.foundAt, "");
    EXPECT_EQ(text.cause.rfind("not found (", 0), 0u) << text.cause;
    EXPECT_GT(text.cause.size(), std::string("not found ()").size()) << text.cause;
    EXPECT_EQ(shown[0].caption, "");
    EXPECT_TRUE(shown[0].okButtonOnly);
    EXPECT_FALSE(wrapper.EntryReturned());
    ExpectBehavesWithoutEffect(wrapper, nullptr);
}

TEST(CoreLib, TheCoreLibIsFoundByItsBareNameBesideTheProgram) {
    ASSERT_STREQ(CORE_LIB, kCoreLib);
    CPluginWrapper wrapper(nullptr);
    std::vector<testos::SShownMessage> shown;
    shown = testos::MessagesShownDuring([&] { ASSERT_EQ(wrapper.LoadPlugin(kCoreLib), 0); });
    EXPECT_TRUE(shown.empty());
    ASSERT_NE(wrapper.Effect(), nullptr);
    const fs::path library = LibraryOf(wrapper.Effect());
    EXPECT_EQ(library.filename().string(), kCoreLib);
    EXPECT_TRUE(fs::equivalent(library.parent_path(), ProgramFolder())) << library;
    EXPECT_EQ(wrapper.GetNumParameters(), 12);
    char name[32];
    wrapper.GetParameterName(5, name);
    EXPECT_STREQ(name, "Compression");

    // With processing switched off the effect hands the input back, delayed by its latency.
    wrapper.SetSampleRate(48000.0f);
    wrapper.SetBlockSize(256);
    wrapper.Resume();
    wrapper.SetParameter(0, 0.0f);
    const int latency = wrapper.GetLatency();
    EXPECT_EQ(latency, 72);
    SAudio audio(256);
    for (int i = 0; i < 256; ++i) audio.left[size_t(i)] = audio.right[size_t(i)] = float(i + 1) / 256.0f;
    const SAudio input = audio;
    wrapper.Process(audio.Channels(), 256, nullptr);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(audio.left[size_t(i)], i < latency ? 0.0f : input.left[size_t(i - latency)]) << i;
}

fs::path NewFolder(const std::string& stem) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path folder = fs::temp_directory_path() / (stem + "-" + std::to_string(stamp));
    fs::create_directories(folder);
    return folder;
}

TEST(CoreLib, TheCurrentFolderIsNotWhereTheCoreLibComesFrom) {
    const fs::path decoys = NewFolder("wrapper-decoy");
    fs::copy_file(ProgramFolder() / PROBE_ALL, decoys / kCoreLib);
    const fs::path previous = fs::current_path();
    fs::current_path(decoys);
    {
        CPluginWrapper wrapper(nullptr);
        EXPECT_EQ(wrapper.LoadPlugin(kCoreLib), 0);
        if (wrapper.Effect() != nullptr) {
            EXPECT_EQ(wrapper.GetNumParameters(), 12);
            EXPECT_TRUE(fs::equivalent(LibraryOf(wrapper.Effect()).parent_path(), ProgramFolder()));
        }
    }
    fs::current_path(previous);
    fs::remove_all(decoys);
}

// Run with LD_LIBRARY_PATH and WRAPPER_DECOY_DIR naming a folder with another core lib.
TEST(SearchPath, TheLibrarySearchPathDecidesWhereTheCoreLibComesFrom) {
    const char* decoys = std::getenv("WRAPPER_DECOY_DIR");
    if (decoys == nullptr) GTEST_SKIP() << "needs LD_LIBRARY_PATH and WRAPPER_DECOY_DIR";
    CPluginWrapper wrapper(nullptr);
    ASSERT_EQ(wrapper.LoadPlugin(kCoreLib), 0);
    EXPECT_EQ(wrapper.Effect()->uniqueID, 0x50726231);  // the probe, not larkSong
    EXPECT_TRUE(fs::equivalent(LibraryOf(wrapper.Effect()).parent_path(), decoys));
}

}  // namespace
