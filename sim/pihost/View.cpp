/*
 * Runs one process's views in a host window, replays the scripted clicks, drags and keys into
 * them, and reports what came of it. RunView opens the session, asks the module for the view rect
 * and lets a ViewWindow do the work: open, draw, snapshot the pixels, replay the inputs, draw
 * again, compare and save. Results gather in an SViewRun, which reaches the output only after
 * every step has succeeded; a failing step returns its exit code with a message on the error
 * stream. The order matters because the window must close before the session does, and its port
 * must be taken back from the process before that.
 */
#include "View.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Controls.h"
#include "Json.h"
#include "OutputFile.h"
#include "simhost/SimToolbox.h"
#include "simhost/SimWindows.h"

namespace pihost {
namespace {

constexpr uint16_t kMouseDownEvent = 1;
constexpr uint16_t kKeyDownEvent = 3;
// The last step lands exactly on the drag's end point, so the release that follows happens there.
constexpr int32_t kDragSteps = 8;  // mouse positions between the press and the release

#ifdef _WIN32
// An ordinary constant rather than a macro, so the code depending on it is compiled in both
// builds.
constexpr bool kHavePixels = false;
#else
constexpr bool kHavePixels = true;
#endif

struct SInputResult {
    ViewInput input;
    // Stays 0 for clicks and drags, which report no such count.
    int32_t handled = 0;  // keys: how many the process handled
};

struct SViewRun {
    Rect view{};
    std::vector<SInputResult> inputs;
    int64_t changedPixels = -1;  // -1: no pixels in this build
    std::vector<AutomationEvent> automation;
};

std::string Describe(const ViewInput& input) {
    const auto point = [](int16_t h, int16_t v) { return std::to_string(h) + "," + std::to_string(v); };
    switch (input.kind) {
        case ViewInput::Kind::Click: return "click " + point(input.h1, input.v1);
        case ViewInput::Kind::Drag: return "drag  " + point(input.h1, input.v1) + " to " + point(input.h2, input.v2);
        case ViewInput::Kind::Keys: break;
    }
    // Only Keys leaves the switch by break; clicks and drags have already returned.
    std::string text;
    for (const char c : input.keys) {
        // The cast keeps a byte above 127 from turning negative where char is signed: byte 0xE9
        // prints as \xE9, not sign-extended to \xFFFFFFE9.
        const unsigned char u = static_cast<unsigned char>(c);
        // A typed backslash is escaped too, as \x5C, so it can't be mistaken for the start of an
        // escape.
        if (u >= 32 && u < 127 && c != '\\') {
            text += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(u));
            text += escaped;
        }
    }
    return "keys  \"" + text + "\"";
}

void Print(const Arguments& args, const SViewRun& run, std::FILE* out) {
    // The view's own size, which is not the host window's when left or top is not 0: left 10 and
    // right 410 give a width of 400 in a window 410 wide.
    const int32_t width = run.view.right - run.view.left, height = run.view.bottom - run.view.top;
    if (args.json) {
        json::Writer w;
        w.BeginObject();
        w.Key("command").String("view");
        w.Key("module").String(args.module);
        w.Key("type").String(FourCCText(args.typeID));
        w.Key("view_rect").BeginObject();
        w.Key("top").Number(run.view.top).Key("left").Number(run.view.left);
        w.Key("bottom").Number(run.view.bottom).Key("right").Number(run.view.right).EndObject();
        w.Key("inputs").BeginArray();
        for (const SInputResult& r : run.inputs) {
            w.BeginObject();
            switch (r.input.kind) {
                case ViewInput::Kind::Click:
                    w.Key("click").BeginArray().Number(r.input.h1).Number(r.input.v1).EndArray();
                    break;
                case ViewInput::Kind::Drag:
                    w.Key("drag").BeginArray().Number(r.input.h1).Number(r.input.v1);
                    w.Number(r.input.h2).Number(r.input.v2).EndArray();
                    break;
                case ViewInput::Kind::Keys: w.Key("keys").String(r.input.keys).Key("handled").Number(r.handled); break;
            }
            w.EndObject();
        }
        w.EndArray();
        // Readers of the JSON get -1 where the text report says that this build has no pixels.
        w.Key("changed_pixels").Number(run.changedPixels);
        w.Key("screenshot").String(args.screenshot);
        w.Key("automation");
        JsonAutomation(w, run.automation);
        w.EndObject();
        std::fprintf(out, "%s\n", w.Text().c_str());
        return;
    }
    std::fprintf(out, "view '%s' of %s\n", FourCCText(args.typeID).c_str(), args.module.c_str());
    std::fprintf(out, "view rect   top %d left %d bottom %d right %d: %d x %d\n", int(run.view.top), int(run.view.left),
                 int(run.view.bottom), int(run.view.right), int(width), int(height));
    std::fprintf(out, "host window client %d x %d\n", int(run.view.right), int(run.view.bottom));
    for (const SInputResult& r : run.inputs) {
        if (r.input.kind == ViewInput::Kind::Keys)
            std::fprintf(out, "input       %s: %d of %d handled\n", Describe(r.input).c_str(), int(r.handled),
                         int(r.input.keys.size()));
        else
            std::fprintf(out, "input       %s\n", Describe(r.input).c_str());
    }
    if (run.changedPixels >= 0)
        std::fprintf(out, "pixels      %lld of %lld changed by the inputs\n", (long long)run.changedPixels,
                     (long long)width * height);
    else
        std::fprintf(out, "pixels      none in this build\n");
    if (!args.screenshot.empty())
        std::fprintf(out, "screenshot  %s (%d x %d)\n", args.screenshot.c_str(), int(run.view.right),
                     int(run.view.bottom));
    PrintAutomation(run.automation, out);
    if (run.automation.empty()) std::fprintf(out, "automation  none\n");
}

// The host window with the process's views in it, for as long as the object lives.
class ViewWindow {
public:
    explicit ViewWindow(Session& session) : s_(session) {}
    // Undoes Open in reverse: deactivate, take the port away, then close the window, so the
    // process is not left holding the port of a closed window. Results are ignored, since a
    // destructor has no exit code to pass on.
    ~ViewWindow() {
        if (given_) {
            s_.module().Call(sel::kDeactivate, s_.type(), s_.process());
            s_.module().Call(sel::kSetViewPort, s_.type(), s_.process(), GrafPtr(nullptr));
        }
        if (port_ != nullptr) sim_host_window_close(port_);
    }

    // Opens a window of the view's size, gives its port and activates: kExitOk or the exit code.
    int Open(const Rect& view, std::FILE* err) {
        width_ = view.right;
        height_ = view.bottom;
        const std::string title = "pihost view: " + FourCCText(s_.type());
        port_ = sim_host_window_open(title.c_str(), width_, height_);
        if (port_ == nullptr) {
            std::fprintf(err, "pihost: the host window (%d x %d) could not be opened\n", int(width_), int(height_));
            return kExitRoutineFailed;
        }
        if (const int32_t r = s_.module().Call(sel::kSetViewPort, s_.type(), s_.process(), port_); r != 0)
            return Failed("giving the process the window's port", r, err);
        // Set before activation, so that a failed activation still leads the destructor to
        // deactivate and take the port back.
        given_ = true;
        if (const int32_t r = s_.module().Call(sel::kActivate, s_.type(), s_.process()); r != 0)
            return Failed("activating the process's window", r, err);
        return kExitOk;
    }

    // Asks for the whole window to be drawn. RunView has limited both sides to 8192, so the casts
    // to 16 bits lose nothing.
    int Draw(std::FILE* err) {
        Rect all{0, 0, int16_t(height_), int16_t(width_)};
        if (const int32_t r = s_.module().Call(sel::kDrawView, s_.type(), s_.process(), &all); r != 0)
            return Failed("drawing the view", r, err);
        return kExitOk;
    }

    // Replays one input, then lets the host idle. kExitOk or the exit code.
    int Replay(SInputResult& result, std::FILE* err) {
        const ViewInput& input = result.input;
        if (input.kind == ViewInput::Kind::Keys) {
            // Each byte goes out as its own key-down event with an idle after it. A routine that
            // fails ends the replay at that key; a key merely left unhandled does not, so three
            // keys with one unhandled count as 2.
            for (const char c : input.keys) {
                EventRecord event{kKeyDownEvent, uint32_t(static_cast<unsigned char>(c)), 0, {0, 0}, 0};
                uint8_t handled = 0;
                if (const int32_t r = s_.module().Call(sel::kKeyDown, s_.type(), s_.process(), &event, &handled);
                    r != 0)
                    return Failed("the key-down routine", r, err);
                result.handled += handled != 0 ? 1 : 0;
                s_.Idle();
            }
            return kExitOk;
        }
        // The window lies at 0, 0 of the global plane, so the script's global points are the
        // window's own.
        std::vector<SimMouseStep> script;
        script.push_back({input.h1, input.v1, 1, 0});
        // Multiplying before dividing keeps the points spread evenly: from 10 to 30 the steps are
        // 12, 15, 17, 20, 22, 25, 27 and 30. A drag shorter than 8 pixels repeats some positions.
        if (input.kind == ViewInput::Kind::Drag)
            for (int32_t i = 1; i <= kDragSteps; ++i)
                script.push_back({int16_t(input.h1 + (input.h2 - input.h1) * i / kDragSteps),
                                  int16_t(input.v1 + (input.v2 - input.v1) * i / kDragSteps), 1, 0});
        // Releases the button at the last position pushed: the press point for a click, the end
        // point for a drag.
        script.push_back({script.back().h, script.back().v, 0, 0});
        // The script has to be in place before the call, because the mouse is followed to its
        // release while the mouse-down routine runs.
        sim_mouse_script(script.data(), int32_t(script.size()));
        // The point is stored vertical first, the reverse of the order in the script's steps.
        EventRecord event{kMouseDownEvent, 0, 0, {input.v1, input.h1}, 0};
        const int32_t r = s_.module().Call(sel::kMouseDown, s_.type(), s_.process(), &event);
        // Cleared before the result is looked at, so a failed routine leaves no script behind for
        // later calls either.
        sim_mouse_script(nullptr, 0);
        if (r != 0) return Failed("the mouse-down routine", r, err);
        s_.Idle();
        return kExitOk;
    }

    // Row by row from the top, so pixel x, y is at index y * width_ + x and two snapshots of the
    // same window can be compared index by index.
    std::vector<int32_t> Pixels() const {
        std::vector<int32_t> pixels;
        pixels.reserve(size_t(width_) * size_t(height_));
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t x = 0; x < width_; ++x) pixels.push_back(sim_port_pixel(port_, x, y));
        return pixels;
    }

    // kExitOk, or kExitBadFile with the reason.
    int Save(const std::string& path, std::FILE* err) const {
        if (path.empty()) return kExitOk;
        // Kept outside the lambda so that, after a failure, a nonzero value shows that writing the
        // PNG failed; with 0 the message from WriteThroughPath stands.
        int32_t r = 0;
        std::string error;
        const auto save = [&](const std::string& staged) {
            return (r = sim_port_save_png(port_, staged.c_str())) == 0;
        };
        if (WriteThroughPath(path, save, error)) return kExitOk;
        if (r != 0) error = "error " + std::to_string(r);
        std::fprintf(err, "pihost: the screenshot %s could not be written: %s\n", path.c_str(), error.c_str());
        return kExitBadFile;
    }

private:
    static int Failed(const std::string& what, int32_t code, std::FILE* err) {
        std::fprintf(err, "pihost: %s failed: error %d\n", what.c_str(), int(code));
        return kExitRoutineFailed;
    }

    // Used again in the destructor, so the session must outlive this object.
    Session& s_;
    GrafPtr port_ = nullptr;
    int32_t width_ = 0, height_ = 0;
    bool given_ = false;
};

// A module whose file or resource file is not there: what to build. The module with views is a
// test program of the native build, which a build of the shipped targets alone leaves out.
// kExitOk when both files are there.
int CheckBuilt(const std::string& module, std::FILE* err) {
    // With an error code passed in, a path that can't be examined counts as a missing file instead
    // of throwing.
    std::error_code e;
    const bool haveModule = std::filesystem::is_regular_file(std::filesystem::path(module), e);
    const bool haveResources = std::filesystem::is_regular_file(std::filesystem::path(module + ".rsr"), e);
    if (haveModule && haveResources) return kExitOk;
    // When both files are missing, only the module is named.
    const std::string missing = haveModule ? "its resource file " + module + ".rsr" : "the module file";
    std::fprintf(err,
                 "pihost: cannot view %s: %s is not there; build the module and its resource file first (the test "
                 "module with views: cmake --build --preset native --target views_module views_module_resource_file)\n",
                 module.c_str(), missing.c_str());
    return kExitLoadFailed;
}

}  // namespace

int RunView(const Arguments& args, std::FILE* out, std::FILE* err) {
    // Refused before the module is loaded or any input replayed.
    if (!kHavePixels && !args.screenshot.empty())
        return UsageError("this build draws no pixels: screenshots of views need the native build", err);
    if (const int built = CheckBuilt(args.module, err); built != kExitOk) return built;
    Session session;
    if (const int opened = session.Open(args, err); opened != kExitOk) return opened;
    session.StartAutomation();

    SViewRun run;
    if (const int32_t r = session.module().Call(sel::kGetViewRect, args.typeID, session.process(), &run.view); r != 0) {
        std::fprintf(err, "pihost: asking the window size failed: error %d\n", int(r));
        return kExitRoutineFailed;
    }
    // The views' frame starts at the window's top-left corner; a type without views answers none.
    if (run.view.bottom <= 0 || run.view.right <= 0 || run.view.bottom > 8192 || run.view.right > 8192) {
        std::fprintf(err, "pihost: type '%s' has no views: its window size is top %d left %d bottom %d right %d\n",
                     FourCCText(args.typeID).c_str(), int(run.view.top), int(run.view.left), int(run.view.bottom),
                     int(run.view.right));
        return kExitRoutineFailed;
    }
    {
        // The block ends the window's life before the last idle and the collecting of automation,
        // so what the process does on deactivation comes first.
        ViewWindow window(session);
        if (const int r = window.Open(run.view, err); r != kExitOk) return r;
        if (const int r = window.Draw(err); r != kExitOk) return r;
        session.Idle();
        // Taken after the first drawing, so that the count covers only what changed from then on.
        const std::vector<int32_t> before = window.Pixels();
        for (const ViewInput& input : args.inputs) {
            // Stored before the replay, because Replay adds the handled keys to the stored entry.
            run.inputs.push_back({input, 0});
            if (const int r = window.Replay(run.inputs.back(), err); r != kExitOk) return r;
        }
        session.Idle();
        // Draws everything once more, so that a change the process made without drawing it is
        // counted and appears in the screenshot.
        if (const int r = window.Draw(err); r != kExitOk) return r;
        if (kHavePixels) {
            const std::vector<int32_t> after = window.Pixels();
            run.changedPixels = 0;
            for (size_t i = 0; i < after.size(); ++i) run.changedPixels += after[i] != before[i] ? 1 : 0;
        }
        if (const int r = window.Save(args.screenshot, err); r != kExitOk) return r;
    }
    session.Idle();
    run.automation = session.Automation();
    Print(args, run, out);
    return kExitOk;
}

}  // namespace pihost
