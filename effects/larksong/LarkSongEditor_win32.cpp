// larkSong's editor on Windows, drawn with GDI into a back buffer (a DIB section as large as the
// window) that is copied to the screen where the window is invalid, so nothing flickers.
//
// The window class "LarkSongEditorWindow" belongs to the module that holds this code (the effect
// library, or a program that links the effect): registered when the first editor window of the
// module opens, unregistered when the last one closes.
#include "LarkSongEditor.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace larksong {
namespace {

using namespace layout;

// Registration, window creation and unregistration all look the class up by this name, so they
// must keep using the same string.
constexpr char kClassName[] = "LarkSongEditorWindow";

// Colours of the picture.
constexpr COLORREF kBackground = RGB(0x2B, 0x30, 0x3A);
constexpr COLORREF kHeader = RGB(0x1B, 0x1F, 0x27);
constexpr COLORREF kText = RGB(0xE8, 0xE8, 0xE8);
constexpr COLORREF kDimText = RGB(0x9A, 0xA2, 0xB0);
constexpr COLORREF kTrack = RGB(0x45, 0x4C, 0x59);
constexpr COLORREF kAccent = RGB(0xF2, 0xA3, 0x2E);
constexpr COLORREF kKnob = RGB(0xF5, 0xF5, 0xF5);
constexpr COLORREF kMeter = RGB(0xE2, 0x55, 0x3F);

// The module is found from the address of this function, so inside a library it is the library's
// handle and not that of the host program. UNCHANGED_REFCOUNT leaves the module's load count
// alone, so there is nothing to free afterwards.
HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ThisModule), &module);
    return module;
}

// The class is shared by every editor window of this module.
std::mutex gClassLock;
// Guarded by gClassLock. It counts editors that hold the class, not windows: an editor whose
// window went down with its parent still counts until its Close.
int gClassUsers = 0;

RECT MakeRect(int left, int top, int right, int bottom) { return RECT{left, top, right, bottom}; }
RECT HeaderRect() { return MakeRect(0, 0, kWidth, kHeaderHeight); }
RECT RowRect(int row) { return MakeRect(0, RowTop(row), kWidth, RowTop(row) + kRowHeight); }
// Covers the label line, the bar and 2 pixels below it: with the present layout y runs from 196 to
// 234.
RECT MeterRect() { return MakeRect(0, kMeterTop, kWidth, kMeterBarTop + kMeterBarHeight + 2); }

// FillRect leaves out the right and bottom edges, so rectangles that share an edge neither overlap
// nor leave a gap. The brush lives only for this call.
void Fill(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// DT_VCENTER works only together with DT_SINGLELINE, and DT_NOPREFIX draws an '&' as it is instead
// of underlining the next letter. The background mode is left to the caller.
void Text(HDC dc, const char* text, RECT r, COLORREF colour, UINT format) {
    SetTextColor(dc, colour);
    DrawTextA(dc, text, -1, &r, format | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

// Open takes the window class, builds the back buffer, reads the state and creates the window.
// From then on Idle reads the effect again and invalidates what differs from fShown, and WM_PAINT
// draws fShown into the back buffer and copies it out. Mouse messages change the effect through
// DragTo, which ends in Idle, so drags and host changes reach the picture the same way.
class CWin32Editor final : public IEditor {
public:
    explicit CWin32Editor(const SEditorLink& link) : fLink(link) {}
    ~CWin32Editor() override { Close(); }

    ERect* Rect() override { return &fRect; }

    bool Open(void* parent) override {
        if (fWindow != nullptr) return true;
        Close();  // what is left of a window that its parent took down with it
        if (parent == nullptr || !IsWindow(static_cast<HWND>(parent))) return false;
        // Either step can fail halfway; Close then gives back whatever was acquired so far.
        if (!AcquireClass() || !CreateBackBuffer()) {
            Close();
            return false;
        }
        // WS_VISIBLE lets the window paint as soon as it exists, so fShown has to be filled before
        // it is created.
        ReadState();
        fWindow = CreateWindowExA(0, kClassName, "larkSong", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, kWidth,
                                  kHeight, static_cast<HWND>(parent), nullptr, ThisModule(), this);
        if (fWindow == nullptr) {
            Close();
            return false;
        }
        InvalidateRect(fWindow, nullptr, FALSE);
        return true;
    }

    // Each step tests for its resource and clears it, so Close can run twice or after a partly
    // failed Open. The window goes first because painting uses the back buffer, and the class goes
    // last because Windows does not unregister a class that still has windows.
    void Close() override {
        if (fWindow != nullptr) {
            DestroyWindow(fWindow);  // WM_DESTROY ends a drag and forgets the window
            fWindow = nullptr;
        }
        if (fBackDC != nullptr) {
            // GDI does not delete a bitmap that is selected into a DC, so the DC gets its first
            // bitmap back before both are deleted.
            SelectObject(fBackDC, fOldBitmap);
            DeleteDC(fBackDC);
            fBackDC = nullptr;
        }
        if (fBackBitmap != nullptr) {
            DeleteObject(fBackBitmap);
            fBackBitmap = nullptr;
        }
        for (HFONT* font : {&fFont, &fTitleFont})
            if (*font != nullptr) {
                DeleteObject(*font);
                *font = nullptr;
            }
        if (fHoldsClass) ReleaseClass();
    }

    void Idle() override {
        if (fWindow == nullptr) return;
        // Starts as a copy of the shown state; ReadState then overwrites its fields, and the
        // differences decide which areas are invalidated.
        SState now = fShown;
        ReadState(now);
        bool changed = false;
        if (std::strcmp(now.program, fShown.program) != 0) {
            const RECT r = HeaderRect();
            InvalidateRect(fWindow, &r, FALSE);
            changed = true;
        }
        // Value and text are both compared, since either can change alone: the value moves the
        // knob, the text is drawn beside it.
        for (int row = 0; row < kRowCount; ++row)
            if (now.rows[row].value != fShown.rows[row].value ||
                std::strcmp(now.rows[row].text, fShown.rows[row].text) != 0) {
                const RECT r = RowRect(row);
                InvalidateRect(fWindow, &r, FALSE);
                changed = true;
            }
        if (now.meterPixels != fShown.meterPixels || std::strcmp(now.meterText, fShown.meterText) != 0) {
            const RECT r = MeterRect();
            InvalidateRect(fWindow, &r, FALSE);
            changed = true;
        }
        // Must come before UpdateWindow, which sends WM_PAINT at once: Draw reads fShown and would
        // otherwise paint the old state.
        fShown = now;
        if (changed) UpdateWindow(fWindow);
    }

private:
    struct SRowState {
        float value = 0.0f;
        char name[64] = "";
        char text[64] = "";
    };
    // What the picture shows.
    struct SState {
        char program[32] = "";
        SRowState rows[kRowCount];
        int meterPixels = 0;
        char meterText[16] = "";
    };

    bool AcquireClass() {
        std::lock_guard<std::mutex> lock(gClassLock);
        if (gClassUsers == 0) {
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = &WindowProc;
            wc.hInstance = ThisModule();
            wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
            wc.lpszClassName = kClassName;
            // A class that already exists under this name in the module is accepted and used. Any
            // other failure returns before the count rises, so Close has nothing to release.
            if (RegisterClassExA(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
        }
        ++gClassUsers;
        fHoldsClass = true;
        return true;
    }

    void ReleaseClass() {
        std::lock_guard<std::mutex> lock(gClassLock);
        fHoldsClass = false;
        // The last holder unregisters the class, because its window procedure lies in this
        // module's code and the class must not outlast it.
        if (--gClassUsers == 0) UnregisterClassA(kClassName, ThisModule());
    }

    // On failure the parts already made stay in their members, and Open calls Close to free them.
    bool CreateBackBuffer() {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = kWidth;
        // A negative height puts row 0 at the top of the bitmap, matching client coordinates.
        info.bmiHeader.biHeight = -kHeight;  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        fBackBitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        fBackDC = CreateCompatibleDC(nullptr);
        if (fBackBitmap == nullptr || fBackDC == nullptr) return false;
        fOldBitmap = static_cast<HBITMAP>(SelectObject(fBackDC, fBackBitmap));
        // A negative height asks for a character height of 12 pixels, without the font's internal
        // leading.
        fFont = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, "Tahoma");
        fTitleFont = CreateFontA(-15, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, "Tahoma");
        return true;
    }

    void ReadState() { ReadState(fShown); }

    // Fills s from the effect's record and the reduction value. It uses fLink.effect without a
    // test; CreateEditor has already refused a null one.
    void ReadState(SState& s) const {
        AEffect* e = fLink.effect;
        // Idle passes a copy of the old state, so the buffer is cleared first: if the effect
        // writes nothing, the text is empty rather than left over.
        std::memset(s.program, 0, sizeof s.program);
        e->dispatcher(e, effGetProgramName, 0, 0, s.program, 0.0f);
        s.program[sizeof s.program - 1] = '\0';
        for (int row = 0; row < kRowCount; ++row) {
            SRowState& r = s.rows[row];
            const int32_t param = kRows[row].param;
            char display[64] = "", label[64] = "";
            std::memset(r.name, 0, sizeof r.name);
            e->dispatcher(e, effGetParamName, param, 0, r.name, 0.0f);
            e->dispatcher(e, effGetParamDisplay, param, 0, display, 0.0f);
            e->dispatcher(e, effGetParamLabel, param, 0, label, 0.0f);
            r.name[sizeof r.name - 1] = display[sizeof display - 1] = label[sizeof label - 1] = '\0';
            // The label is added only when there is one, so no space trails: "-6" with "dB" gives
            // "-6 dB", "4:1" without a label stays "4:1".
            std::snprintf(r.text, sizeof r.text, label[0] != '\0' ? "%s %s" : "%s", display, label);
            // The clamp keeps SliderX between the ends of the track.
            r.value = std::clamp(e->getParameter(e, param), 0.0f, 1.0f);
        }
        const float reduction = fLink.reduction != nullptr ? fLink.reduction->load(std::memory_order_relaxed) : 0.0f;
        // NaN and infinity count as 0 dB, because lround has no defined result for them. The cap
        // of 99.9 keeps the text short.
        const double shown = std::isfinite(reduction) ? std::clamp(double(reduction), 0.0, 99.9) : 0.0;
        // The bar stops at 24 dB while the text goes on to 99.9. It is 296 pixels wide, so 6 dB
        // gives 0.25 * 296 = 74 pixels and 30 dB fills it. Keeping whole pixels here lets Idle
        // ignore changes too small to move the bar.
        s.meterPixels = int(std::lround(std::min(shown / kMeterRange, 1.0) * (kMeterRight - kMeterLeft)));
        std::snprintf(s.meterText, sizeof s.meterText, "%.1f dB", shown);
    }

    // The whole picture into the back buffer.
    void Draw(HDC dc) const {
        // Text is drawn without a background box, so the fills beneath it stay visible.
        SetBkMode(dc, TRANSPARENT);
        Fill(dc, MakeRect(0, 0, kWidth, kHeight), kBackground);
        Fill(dc, HeaderRect(), kHeader);
        HGDIOBJ oldFont = SelectObject(dc, fTitleFont);
        Text(dc, "larkSong", MakeRect(kNameLeft, 0, kWidth / 2, kHeaderHeight), kAccent, DT_LEFT);
        SelectObject(dc, fFont);
        Text(dc, fShown.program, MakeRect(kWidth / 2, 0, kValueRight, kHeaderHeight), kDimText, DT_RIGHT);

        for (int row = 0; row < kRowCount; ++row) {
            const SRowState& r = fShown.rows[row];
            const int top = RowTop(row), centre = RowCentre(row);
            Text(dc, r.name, MakeRect(kNameLeft, top, kSliderLeft - 6, top + kRowHeight), kText, DT_LEFT);
            const int x = SliderX(r.value);
            // Drawn from back to front: the whole track, the part up to the value, then a knob 7
            // pixels wide centred on x.
            Fill(dc, MakeRect(kSliderLeft, centre - 3, kSliderRight, centre + 3), kTrack);
            Fill(dc, MakeRect(kSliderLeft, centre - 3, x, centre + 3), kAccent);
            Fill(dc, MakeRect(x - 3, centre - 8, x + 4, centre + 8), kKnob);
            Text(dc, r.text, MakeRect(kValueLeft, top, kValueRight, top + kRowHeight), kText, DT_RIGHT);
        }

        Text(dc, "Gain reduction", MakeRect(kMeterLeft, kMeterTop, kWidth / 2, kMeterBarTop), kDimText, DT_LEFT);
        Text(dc, fShown.meterText, MakeRect(kWidth / 2, kMeterTop, kMeterRight, kMeterBarTop), kText, DT_RIGHT);
        const int barBottom = kMeterBarTop + kMeterBarHeight;
        Fill(dc, MakeRect(kMeterLeft, kMeterBarTop, kMeterRight, barBottom), kTrack);
        Fill(dc, MakeRect(kMeterLeft, kMeterBarTop, kMeterLeft + fShown.meterPixels, barBottom), kMeter);
        for (int db = 6; db < int(kMeterRange); db += 6) {  // ticks every 6 dB
            // With the present layout the ticks stand at x = 86, 160 and 234; the loop ends before
            // 24 dB, which is the bar's right end.
            const int x = kMeterLeft + int(db / kMeterRange * (kMeterRight - kMeterLeft));
            Fill(dc, MakeRect(x, barBottom - 4, x + 1, barBottom), kBackground);
        }
        SelectObject(dc, oldFont);
    }

    // The whole picture is redrawn in memory, but only `area` is copied to the target.
    void Paint(HDC target, const RECT& area) {
        Draw(fBackDC);
        BitBlt(target, area.left, area.top, area.right - area.left, area.bottom - area.top, fBackDC, area.left,
               area.top, SRCCOPY);
    }

    // The slider row under a point, or -1.
    static int RowAt(int x, int y) {
        // The grip reaches 8 pixels past both ends of the track, so the knob can be taken at 0 and
        // 1. The test against kRowTop is needed because integer division rounds toward zero: y =
        // 20 would give -18 / 30 = 0, the first row.
        if (x < kSliderLeft - 8 || x > kSliderRight + 8 || y < kRowTop) return -1;
        // For example y = 100 gives 62 / 30 = 2, the Time row; y = 188 gives 5, which is past the
        // last row.
        const int row = (y - kRowTop) / kRowHeight;
        return row < kRowCount ? row : -1;
    }

    // Without a host the call is dropped and 0 is returned, so callers need no test of their own.
    intptr_t Host(int32_t opcode, int32_t index, float opt) {
        return fLink.host != nullptr ? fLink.host(fLink.effect, opcode, index, 0, nullptr, opt) : 0;
    }

    // The value under x of the dragged slider, snapped to its steps; set and reported when new.
    void DragTo(int x) {
        // Needs a drag in progress: fDragRow indexes kRows here and must not be -1.
        const SRow& row = kRows[fDragRow];
        const double fraction = std::clamp(double(x - kSliderLeft) / (kSliderRight - kSliderLeft), 0.0, 1.0);
        // Rounds to the nearest step. On the Ratio row, x = 150 gives 46 / 120 = 0.383, times 6 is
        // 2.3, so step 2 and the value 2 / 6 = 0.333.
        const float value = float(std::lround(fraction * (row.steps - 1))) / float(row.steps - 1);
        AEffect* e = fLink.effect;
        // Mouse moves that leave the value as it is cause neither a setParameter nor an automation
        // message.
        if (value != e->getParameter(e, row.param)) {
            e->setParameter(e, row.param, value);
            Host(audioMasterAutomate, row.param, value);
        }
        // Refreshes the picture right away, so the slider follows the mouse without waiting for
        // the host's next effEditIdle.
        Idle();
    }

    // Several messages can end the same drag. fDragRow is cleared before the host is told, so a
    // further call finds no drag and the host gets one audioMasterEndEdit for each
    // audioMasterBeginEdit.
    void EndDrag() {
        if (fDragRow < 0) return;
        const int32_t param = kRows[fDragRow].param;
        fDragRow = -1;
        Host(audioMasterEndEdit, param, 0.0f);
    }

    LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // The casts to short keep the sign: with the mouse captured, a drag can go left of or
        // above the window, where coordinates are negative.
        const int x = short(LOWORD(lParam)), y = short(HIWORD(lParam));
        switch (message) {
            case WM_ERASEBKGND:
                return 1;  // the paint covers everything
            case WM_PAINT: {
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(window, &ps);
                if (dc != nullptr && fBackDC != nullptr) Paint(dc, ps.rcPaint);
                // BeginPaint and EndPaint run even when nothing can be drawn, because they
                // validate the area; otherwise Windows would keep sending WM_PAINT.
                EndPaint(window, &ps);
                return 0;
            }
            // Here wParam is the DC to draw into, and it gets the whole picture, not just an
            // invalid part.
            case WM_PRINTCLIENT:
                if (fBackDC != nullptr) Paint(reinterpret_cast<HDC>(wParam), MakeRect(0, 0, kWidth, kHeight));
                return 0;
            case WM_LBUTTONDOWN: {
                const int row = RowAt(x, y);
                if (row < 0 || fDragRow >= 0) return 0;
                fDragRow = row;
                // The capture keeps mouse moves and the button release coming when the pointer
                // leaves the window.
                SetCapture(window);
                Host(audioMasterBeginEdit, kRows[row].param, 0.0f);
                // The press itself sets the value under the pointer, after the begin message, so
                // the host sees that change as part of the edit.
                DragTo(x);
                return 0;
            }
            case WM_MOUSEMOVE:
                if (fDragRow >= 0) DragTo(x);
                return 0;
            case WM_LBUTTONUP:
                if (fDragRow >= 0) {
                    DragTo(x);
                    EndDrag();
                    // Sends WM_CAPTURECHANGED to this window, whose EndDrag then does nothing
                    // because the drag is already over.
                    ReleaseCapture();
                }
                return 0;
            case WM_CAPTURECHANGED:  // the capture went elsewhere: the drag ends where it was
                EndDrag();
                return 0;
            // Also arrives when the parent is destroyed, without Close being called. The pointer
            // to the editor is removed, so later messages of this window go to DefWindowProcA; the
            // back buffer, fonts and class stay until Close.
            case WM_DESTROY:
                EndDrag();
                SetWindowLongPtrA(window, GWLP_USERDATA, 0);
                fWindow = nullptr;
                return 0;
            default:
                return DefWindowProcA(window, message, wParam, lParam);
        }
    }

    // The `this` given to CreateWindowExA arrives with WM_NCCREATE and is kept in the window's
    // user data. Messages before that, or after WM_DESTROY has cleared it, get the default
    // handling.
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<CWin32Editor*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        return self != nullptr ? self->Handle(window, message, wParam, lParam)
                               : DefWindowProcA(window, message, wParam, lParam);
    }

    // The pointers in it are not owned: the effect and the reduction value must stay valid as long
    // as the editor can read them.
    SEditorLink fLink;
    // ERect's order is top, left, bottom, right, so the height comes before the width.
    ERect fRect{0, 0, kHeight, kWidth};
    HWND fWindow = nullptr;
    HDC fBackDC = nullptr;
    HBITMAP fBackBitmap = nullptr;
    // The bitmap the memory DC was created with, kept so that Close can select it back.
    HBITMAP fOldBitmap = nullptr;
    HFONT fFont = nullptr;
    HFONT fTitleFont = nullptr;
    bool fHoldsClass = false;
    int fDragRow = -1;  // the slider being dragged, or -1
    // Written by Open and Idle and read by Draw, so a repaint asks nothing of the effect.
    SState fShown;
};

}  // namespace

// Makes only the object; the window, the back buffer and the class wait for Open. An effect
// pointer is required because every state read goes through it.
std::unique_ptr<IEditor> CreateEditor(const SEditorLink& link) {
    if (link.effect == nullptr) return nullptr;
    return std::make_unique<CWin32Editor>(link);
}

}  // namespace larksong
