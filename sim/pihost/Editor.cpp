/*
 * Opens a process's editor in a host window, keeps it alive for a set time and reports what
 * happened. After the edits are applied, the process gets the window's port, draws, and is idled
 * about 30 times a second while the real-time engine plays a drum loop through it; offline types
 * run without audio. Screenshots can be taken before the audio starts and at the end. The window
 * and the audio are held by objects whose destructors undo what was done, so that any early return
 * stops the engine first, then withdraws the port and closes the window, all while the session
 * still exists.
 */
#include "Editor.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "Controls.h"
#include "Json.h"
#include "OutputFile.h"
#include "Render.h"
#include "driver/Render.h"
#include "simhost/SimWindows.h"

namespace pihost {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kRate = 44100;
constexpr int32_t kHostStrip = 40;  // the host's own strip above the plug-in's window
constexpr int32_t kLeastWidth = 320;
// Integer division: 33333 microseconds.
constexpr auto kIdleInterval = std::chrono::microseconds(1000000 / 30);
constexpr double kLoopSeconds = 4.0;

// Filled in stages: RunEditor sets the view and whether windows are real, HostWindow::Open the
// host size and the child, and Withdraw supplies the last count.
struct SLayout {
    Rect view{};  // what GetViewRect answered
    int32_t hostWidth = 0, hostHeight = 0;
    int32_t children = 0;  // of the host window while the port was given
    bool haveChild = false;
    std::string childTitle;
    SimWindowRect child{};  // the first child in the host window's client coordinates
    bool childVisible = false;
    int32_t childrenAfter = 0;  // after the port was withdrawn
    bool realWindows = false;   // the windows are real (natively: an X display is open)
};

// What happened while the editor was open; `frames` stays 0 for a type the engine does not play.
struct SRun {
    int64_t idles = 0;
    double seconds = 0.0;
    bool audio = false;  // a real-time type: the engine played the loop
    int64_t frames = 0;  // frames the engine served
    std::vector<AutomationEvent> automation;
};

// The layout as text or JSON.
void Print(const Arguments& args, const SLayout& l, const SRun& run, std::FILE* out) {
    const int32_t viewWidth = l.view.right - l.view.left, viewHeight = l.view.bottom - l.view.top;
    // The plug-in's window belongs under the host's strip. With a view 300 high the host is 340
    // high, so a child from 40 to 340 at left 0 is at the bottom edge.
    const bool atBottom = l.haveChild && l.child.left == 0 && l.child.bottom == l.hostHeight;
    if (args.json) {
        json::Writer w;
        w.BeginObject();
        w.Key("command").String("editor");
        w.Key("module").String(args.module);
        w.Key("type").String(FourCCText(args.typeID));
        w.Key("host").BeginObject().Key("width").Number(l.hostWidth).Key("height").Number(l.hostHeight).EndObject();
        w.Key("view_rect").BeginObject();
        w.Key("top").Number(l.view.top).Key("left").Number(l.view.left);
        w.Key("bottom").Number(l.view.bottom).Key("right").Number(l.view.right).EndObject();
        w.Key("children").Number(l.children);
        w.Key("plugin_window");
        // An empty object tells a reader that the process put no window into the host's.
        if (!l.haveChild) {
            w.BeginObject().EndObject();
        } else {
            w.BeginObject();
            w.Key("title").String(l.childTitle);
            w.Key("left").Number(l.child.left).Key("top").Number(l.child.top);
            w.Key("right").Number(l.child.right).Key("bottom").Number(l.child.bottom);
            w.Key("width").Number(l.child.right - l.child.left).Key("height").Number(l.child.bottom - l.child.top);
            w.Key("visible").Bool(l.childVisible);
            w.Key("at_bottom").Bool(atBottom);
            w.EndObject();
        }
        w.Key("children_after").Number(l.childrenAfter);
        w.Key("real_windows").Bool(l.realWindows);
        w.Key("idles").Number(run.idles);
        w.Key("seconds").Real(run.seconds);
        w.Key("audio").Bool(run.audio);
        w.Key("frames").Number(run.frames);
        w.Key("screenshot").String(args.screenshot);
        w.Key("screenshot_early").String(args.screenshotEarly);
        w.Key("automation");
        JsonAutomation(w, run.automation);
        w.EndObject();
        std::fprintf(out, "%s\n", w.Text().c_str());
        return;
    }
    std::fprintf(out, "editor '%s' of %s\n", FourCCText(args.typeID).c_str(), args.module.c_str());
    std::fprintf(out, "view rect   top %d left %d bottom %d right %d: %d x %d\n", int(l.view.top), int(l.view.left),
                 int(l.view.bottom), int(l.view.right), int(viewWidth), int(viewHeight));
    std::fprintf(out, "host window client %d x %d\n", int(l.hostWidth), int(l.hostHeight));
    if (l.haveChild)
        std::fprintf(out, "plug-in window '%s' at %d,%d to %d,%d: %d x %d, %s, %s\n", l.childTitle.c_str(),
                     int(l.child.left), int(l.child.top), int(l.child.right), int(l.child.bottom),
                     int(l.child.right - l.child.left), int(l.child.bottom - l.child.top),
                     l.childVisible ? "visible" : "hidden", atBottom ? "at the bottom edge" : "not at the bottom edge");
    else
        std::fprintf(out, "plug-in window none\n");
    // An empty size is not an error: the run goes on without an editor, and this line explains the
    // missing window.
    if (viewWidth <= 0 || viewHeight <= 0)
        std::fprintf(out, "editor      none offered (an empty window size)%s\n",
                     l.realWindows ? "" : "; the windows are not real here (no X display)");
    std::fprintf(out, "children    %d while the port was given, %d after it was withdrawn\n", int(l.children),
                 int(l.childrenAfter));
    // The cast makes the 64-bit counts match %lld on platforms where int64_t is a long.
    if (run.audio)
        std::fprintf(out, "idle        %lld times in %.2f s while the engine played %lld frames of a drum loop\n",
                     (long long)run.idles, run.seconds, (long long)run.frames);
    else
        std::fprintf(out, "idle        %lld times in %.2f s (an offline type: no audio)\n", (long long)run.idles,
                     run.seconds);
    if (!args.screenshotEarly.empty())
        std::fprintf(out, "screenshot  %s (before the audio)\n", args.screenshotEarly.c_str());
    if (!args.screenshot.empty()) std::fprintf(out, "screenshot  %s\n", args.screenshot.c_str());
    PrintAutomation(run.automation, out);
    if (run.automation.empty()) std::fprintf(out, "automation  none\n");
}

// The drum loop through the process on the engine's render thread, at the pace of real time,
// for as long as the object lives.
class LoopingAudio {
public:
    // Keeps a reference to the module, which must outlive this object; nothing is connected before
    // Start.
    LoopingAudio(const simdriver::Module& m, uint32_t type, int32_t process) : m_(m), type_(type), process_(process) {}
    ~LoopingAudio() { Stop(); }

    // kExitOk, or the exit code with the reason on err.
    int Start(int16_t inputs, int16_t outputs, std::FILE* err) {
        // Kept as a member because the stream below points into its channels for as long as the
        // engine plays.
        loop_ = TestRecording(kRate, kLoopSeconds);
        int32_t key = 0;
        // A key input is one more port after the ordinary ones: with 2 inputs it is port 3. It is
        // connected like the others, but the stream gets no samples for it.
        const bool hasKey = m_.IsCapabilitySupported(type_, simdriver::Capability::kKeyInput, &key) == 0 && key != 0;
        // Sized before connecting, since the module is handed the addresses of these records; a
        // later resize could move them.
        in_.assign(size_t(inputs + (hasKey ? 1 : 0)), SHostPortRecord{});
        out_.assign(size_t(outputs), SHostPortRecord{});
        // Ports count from 1, the vector from 0. Only successes are counted, so when port 2 fails,
        // Stop disconnects port 1 alone.
        for (size_t p = 0; p < in_.size(); ++p)
            if (const int32_t r = m_.ConnectInput(type_, process_, int32_t(p + 1), &in_[p]); r != 0)
                return Failed("connecting input port " + std::to_string(p + 1), r, err);
            else
                ++inputsConnected_;
        for (size_t p = 0; p < out_.size(); ++p)
            if (const int32_t r = m_.ConnectOutput(type_, process_, int32_t(p + 1), &out_[p]); r != 0)
                return Failed("connecting output port " + std::to_string(p + 1), r, err);
            else
                ++outputsConnected_;
        SimRtStream stream{};
        stream.typeID = type_;
        stream.reference = process_;
        stream.frames = loop_.Frames();
        // Only `inputs` channels are set; the others stay null from the initialization above.
        for (int c = 0; c < inputs; ++c) stream.input[c] = loop_.channels[size_t(c)].data();
        stream.blockSize = 0;
        stream.realtime = 1;
        stream.sampleRate = kRate;
        // The loop starts over when its frames are used up, so its length does not limit how long
        // the editor can stay open.
        stream.loop = 1;
        if (const int32_t r = sim_rt_start(&stream); r != 0) return Failed("starting the real-time engine", r, err);
        // Set only after a successful start, so that Stop does not wait for an engine that never
        // ran.
        running_ = true;
        return kExitOk;
    }

    // Stops the engine and disconnects; the frames it served.
    int64_t Stop() {
        // The engine must have ended before the ports go, as its thread may still be rendering
        // through them; the wait also makes the frame count final. A second call finds nothing
        // running and no port connected, and answers the same count again, so the destructor can
        // follow an explicit Stop.
        SimRtStatus status{};
        if (running_) {
            sim_rt_stop();
            sim_rt_wait();
            sim_rt_status(&status);
            frames_ = status.framesDone;
            running_ = false;
        }
        // Counts down from the last connected port to port 1 and leaves the counter at 0.
        for (; inputsConnected_ > 0; --inputsConnected_) m_.DisconnectInput(type_, process_, inputsConnected_);
        for (; outputsConnected_ > 0; --outputsConnected_) m_.DisconnectOutput(type_, process_, outputsConnected_);
        return frames_;
    }

private:
    static int Failed(const std::string& what, int32_t code, std::FILE* err) {
        std::fprintf(err, "pihost: %s failed: error %d\n", what.c_str(), int(code));
        return kExitRoutineFailed;
    }

    const simdriver::Module& m_;
    uint32_t type_;
    int32_t process_;
    Audio loop_;
    std::vector<SHostPortRecord> in_, out_;
    int32_t inputsConnected_ = 0, outputsConnected_ = 0;
    bool running_ = false;
    int64_t frames_ = 0;
};

// The host window with the process's window in it, for as long as the object lives.
class HostWindow {
public:
    // Uses the session's process without owning it: the session must outlive the window, because
    // closing still calls the module.
    explicit HostWindow(Session& session) : s_(session) {}
    ~HostWindow() { Close(); }

    // Opens the window and gives the process its port: kExitOk or the exit code.
    int Open(const Rect& view, SLayout& layout, std::FILE* err) {
        // A view with right 200 and bottom 100 gives a window of 320 x 140; an empty view still
        // gives one of 320 x 40. The height has the strip added, the width has only a minimum.
        layout.hostWidth = std::max<int32_t>(view.right, kLeastWidth);
        layout.hostHeight = std::max<int32_t>(view.bottom, 0) + kHostStrip;
        const std::string title = "pihost editor: " + FourCCText(s_.type());
        port_ = sim_host_window_open(title.c_str(), layout.hostWidth, layout.hostHeight);
        window_ = sim_host_window_native(port_);
        // If just the native window is missing, the port already opened is closed by the
        // destructor.
        if (port_ == nullptr || window_ == nullptr) {
            std::fprintf(err, "pihost: the host window (%d x %d) could not be opened\n", int(layout.hostWidth),
                         int(layout.hostHeight));
            return kExitRoutineFailed;
        }
        const int32_t r = s_.module().Call(sel::kSetViewPort, s_.type(), s_.process(), port_);
        if (r != 0) {
            std::fprintf(err, "pihost: giving the process the window's port failed: error %d\n", int(r));
            return kExitRoutineFailed;
        }
        // Only a port the process accepted is withdrawn later.
        given_ = true;
        layout.children = sim_window_child_count(window_);
        // Only the first child is described; the count above tells whether there are more.
        if (void* child = sim_window_child(window_, 0)) {
            layout.haveChild = true;
            char title[256] = "";
            sim_window_title(child, title, int32_t(sizeof title));
            layout.childTitle = title;
            layout.child = sim_window_rect_in_parent(child);
            layout.childVisible = sim_window_is_visible(child) != 0;
        }
        return kExitOk;
    }

    // The host's idle: the host's automation and the processes' idle, then the window messages.
    void Idle() {
        s_.Idle();
        sim_window_pump();
    }

    // kExitOk, or kExitBadFile with the reason.
    int Save(const std::string& path, std::FILE* err) {
        // No path means no picture was asked for, which counts as success.
        if (path.empty()) return kExitOk;
        // Lets pending paint messages run first, so that the picture shows the current state.
        sim_window_pump();
        int32_t r = 0;
        std::string error;
        const auto save = [&](const std::string& staged) {
            // `r` is kept outside the lambda to tell two failures apart: a nonzero one means the
            // picture itself could not be saved, and its number replaces the text from
            // WriteThroughPath.
            return (r = sim_window_save_png(window_, staged.c_str())) == 0;
        };
        if (WriteThroughPath(path, save, error)) return kExitOk;
        if (r != 0) error = "error " + std::to_string(r);
        std::fprintf(err, "pihost: the screenshot %s could not be written: %s\n", path.c_str(), error.c_str());
        return kExitBadFile;
    }

    // Withdraws the port; the host window's children then.
    int32_t Withdraw(std::FILE* err) {
        if (given_) {
            // Cleared before the call, so that the port is withdrawn once even if the process
            // answers an error: RunEditor withdraws it, and Close, coming later, finds nothing
            // left to do.
            given_ = false;
            if (const int32_t r = s_.module().Call(sel::kSetViewPort, s_.type(), s_.process(), GrafPtr(nullptr));
                r != 0)
                std::fprintf(err, "pihost: withdrawing the window's port failed: error %d\n", int(r));
            // Lets the messages of a window being taken down run before the children are counted.
            sim_window_pump();
        }
        return window_ != nullptr ? sim_window_child_count(window_) : 0;
    }

    void Close() {
        // The port goes before the window, so that the process does not hold the port of a closed
        // window. Clearing both pointers makes a second Close do nothing.
        Withdraw(stderr);
        if (port_ != nullptr) sim_host_window_close(port_);
        port_ = nullptr;
        window_ = nullptr;
    }

private:
    Session& s_;
    GrafPtr port_ = nullptr;
    void* window_ = nullptr;
    bool given_ = false;
};

}  // namespace

int RunEditor(const Arguments& args, std::FILE* out, std::FILE* err) {
    // Handed over whole, before anything is loaded here.
    if (args.wine) return RunEditorUnderWine(args, out, err);
    // Pictures need real windows: natively an X display (DISPLAY), on Windows always.
    if ((!args.screenshot.empty() || !args.screenshotEarly.empty()) && sim_windows_real() == 0)
        return UsageError(
            "screenshots need an X display natively (set DISPLAY, e.g. run under xvfb-run), "
            "or the Windows build: give --wine PATH/wrapper.dll",
            err);

    int16_t inputs = 0, outputs = 0;
    int32_t enable = 0;
    Session session;
    // The check and the sample rate run between loading the module and creating the process, so a
    // type that cannot be played never gets one. The casts give all returns one type, which the
    // deduced return type of the lambda requires.
    const int opened = session.Open(args, err, [&](const simdriver::Module& m) {
        if (const int read = ReadPlayableType(m, args.typeID, "played", inputs, outputs, enable, err); read != kExitOk)
            return read;
        if (const int32_t r = m.Call(sel::kSetSampleRate, kRate); r != 0) {
            std::fprintf(err, "pihost: setting the sample rate %d failed: error %d\n", int(kRate), int(r));
            return int(kExitRoutineFailed);
        }
        return int(kExitOk);
    });
    if (opened != kExitOk) return opened;
    const simdriver::Module& m = session.module();

    // The changes as the host's editor makes them.
    session.StartAutomation();
    std::vector<EditResult> edits;
    std::string error;
    // All edits are resolved before the first is applied, so a misspelled control leaves every
    // control as it was. Automation was started earlier, so the reports these edits cause are
    // counted.
    if (!session.Resolve(args.edits, session.ListControls(), edits, error)) return UsageError(error, err);
    if (const int applied = session.ApplyAll(edits, err); applied != kExitOk) return applied;
    session.Idle();

    SLayout layout;
    layout.realWindows = sim_windows_real() != 0;
    // Asked before the window is opened, since its size comes from the answer.
    if (const int32_t r = m.Call(sel::kGetViewRect, args.typeID, session.process(), &layout.view); r != 0) {
        std::fprintf(err, "pihost: asking the window size failed: error %d\n", int(r));
        return kExitRoutineFailed;
    }
    SRun run;
    {
        // Declared before the audio, so destroyed after it: the engine has stopped by the time the
        // port is withdrawn.
        HostWindow window(session);
        if (const int r = window.Open(layout.view, layout, err); r != kExitOk) return r;
        // The fields are top, left, bottom, right, so the height comes before the width: a window
        // of 640 x 400 gives {0, 0, 400, 640}.
        Rect all{0, 0, int16_t(layout.hostHeight), int16_t(layout.hostWidth)};
        m.Call(sel::kDrawView, args.typeID, session.process(), &all);
        // One idle before the early picture lets the process finish what the drawing started. It
        // counts as an idle, but not in the measured seconds.
        window.Idle();
        ++run.idles;
        if (const int r = window.Save(args.screenshotEarly, err); r != kExitOk) return r;

        LoopingAudio audio(m, args.typeID, session.process());
        run.audio = enable != 1;  // offline types are not played by the engine
        if (run.audio)
            if (const int r = audio.Start(inputs, outputs, err); r != kExitOk) return r;
        const auto start = Clock::now();
        const auto end =
            start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(args.seconds));
        // Each deadline follows from the one before, not from the current time, so a slow idle
        // does not shift the rest: deadlines already past return at once and the loop catches up.
        // For 1 second it runs 30 times (30 x 33333 = 999990 microseconds); with the idles before
        // and after it, that makes 32. For 0 seconds it does not run, which leaves 2.
        for (auto next = start + kIdleInterval; next < end; next += kIdleInterval) {
            std::this_thread::sleep_until(next);
            window.Idle();
            ++run.idles;
        }
        std::this_thread::sleep_until(end);
        window.Idle();
        ++run.idles;
        // The time really taken, the last idle included, which can exceed the time asked for.
        run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Taken while the engine is still playing, so that meters and the like show the running
        // state.
        if (const int r = window.Save(args.screenshot, err); r != kExitOk) return r;
        // Stopped explicitly to have the frame count for the report, and before the process loses
        // its port.
        run.frames = audio.Stop();
        layout.childrenAfter = window.Withdraw(err);
    }
    // A last idle, after the window is gone, lets changes still waiting reach the host before they
    // are collected.
    session.Idle();
    run.automation = session.Automation();
    Print(args, layout, run, out);
    return kExitOk;
}

}  // namespace pihost
