// larkSong's own editor: the named parameters with their value texts and a horizontal slider
// each, and a gain-reduction meter. One implementation file per system: LarkSongEditor_win32.cpp
// draws it with GDI; LarkSongEditor_none.cpp (everywhere else) makes none, and the effect then
// offers no editor.
//
// The editor reads the effect only through its record (dispatcher texts, getParameter), changes it
// through setParameter and tells the host each edit as the interface asks: audioMasterBeginEdit
// when a slider is taken, audioMasterAutomate for every new value, audioMasterEndEdit when it is
// let go. The gain reduction comes from the audio thread through a relaxed atomic; the editor
// only reads it, so the audio path takes no lock for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "LarkSong.h"

namespace larksong {

struct SEditorLink {
    AEffect* effect = nullptr;
    audioMasterCallback host = nullptr;           // may be null: edits then reach no host
    const std::atomic<float>* reduction = nullptr;  // current gain reduction in dB (0 or more)
};

// The editor behind the effect's editor opcodes. All calls come on the host's main thread.
class IEditor {
public:
    virtual ~IEditor() = default;
    // effEditGetRect: the editor's size; valid before Open and after Close too.
    virtual ERect* Rect() = 0;
    // effEditOpen: creates the editor window as a child of `parent`. False when it could not be
    // made (no parent, the system refused); an open editor stays as it is and answers true.
    virtual bool Open(void* parent) = 0;
    // effEditClose: destroys the window; nothing when none is open.
    virtual void Close() = 0;
    // effEditIdle: redraws what changed since the last picture (values, the meter).
    virtual void Idle() = 0;
};

// The editor of this system, or null where the effect has none.
std::unique_ptr<IEditor> CreateEditor(const SEditorLink& link);

// The editor's layout in its window's client coordinates, shared by the drawing and by tests.
namespace layout {

constexpr int16_t kWidth = 320;
constexpr int16_t kHeight = 244;
constexpr int kHeaderHeight = 30;

// One row per named parameter.
struct SRow {
    int32_t param;
    int32_t steps;
};
constexpr SRow kRows[] = {{kProcess, kProcessSteps},
                          {kRatio, kRatioSteps},
                          {kTime, kTimeSteps},
                          {kCompression, kCompressionSteps},
                          {kOutput, kOutputSteps}};
constexpr int kRowCount = int(sizeof kRows / sizeof kRows[0]);
constexpr int kRowTop = 38;
constexpr int kRowHeight = 30;
constexpr int kNameLeft = 12;
constexpr int kSliderLeft = 104;
constexpr int kSliderRight = 224;  // the track runs from left to right; the value is the fraction
constexpr int kValueLeft = 232;
constexpr int kValueRight = 308;

// The gain-reduction meter: its label line, then the bar, full at kMeterRange dB.
constexpr int kMeterTop = kRowTop + kRowCount * kRowHeight + 8;
constexpr int kMeterBarTop = kMeterTop + 20;
constexpr int kMeterBarHeight = 16;
constexpr int kMeterLeft = 12;
constexpr int kMeterRight = 308;
constexpr double kMeterRange = 24.0;

constexpr int RowTop(int row) { return kRowTop + row * kRowHeight; }
constexpr int RowCentre(int row) { return RowTop(row) + kRowHeight / 2; }
// Where a slider shows a value from 0 to 1.
constexpr int SliderX(double value) { return kSliderLeft + int(value * (kSliderRight - kSliderLeft) + 0.5); }

}  // namespace layout
}  // namespace larksong
