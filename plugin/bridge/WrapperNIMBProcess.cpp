#include "bridge/WrapperNIMBProcess.h"

#include <algorithm>
#include <new>

CWrapperNIMBProcess::~CWrapperNIMBProcess() { DetachAdaptor(); }

// Runs on the audio thread: no allocation, no lock, no system call.
int32_t CWrapperNIMBProcess::Render(uint8_t bypass) {
    const CRenderScope rendering(*this);
    BeginBlock();
    const SRenderPorts ports = RenderPorts();
    int32_t frames = 0;
    // Without both first ports and their buffers there is nothing to render into.
    if (ports.in[0] != nullptr && ports.out[0] != nullptr && ports.in[0]->buffer != nullptr &&
        ports.in[1]->buffer != nullptr && ports.out[0]->buffer != nullptr && ports.out[1]->buffer != nullptr)
        frames = std::max(ports.in[0]->sampleCount, 0);

    // The pieces restart with every host block: a block of 100 at 32 frames per call is 32, 32,
    // 32 and 4.
    const int32_t piece = PieceLength();
    // The input samples written to the dry history so far.
    int32_t delayed = 0;
    try {
        if (bypass != 0) {
            // The effect keeps running so that its state stays continuous, but its output is
            // dropped: the dry input, delayed by the latency, goes out and lines up with what it
            // would give.
            for (int32_t offset = 0; offset < frames;) {
                const int32_t n = std::min(piece, frames - offset);
                ProcessPiece(ports, offset, n);
                DelayPiece(ports, offset, n, true);
                offset += n;
                delayed = offset;
            }
        } else {
            // Stretches of up to a work buffer, each through the effect in calls of the frames per
            // effect call; the dry history first, since an output may be its own input.
            // (An effect with one output gives it to both host channels: through the work buffers.)
            const bool inOutputs = frames > 0 && fSecondOutput == 1 && OutputsSeparate(ports, frames);
            for (int32_t offset = 0; offset < frames;) {
                const int32_t n = std::min(fWorkBufferLength, frames - offset);
                DelayPiece(ports, offset, n, false);
                delayed = offset + n;
                ProcessStretch(ports, offset, n, piece, inOutputs);
                offset += n;
            }
        }
    } catch (...) {
        // The effect threw: the dry history takes the rest of the block's input (before the
        // outputs, which may be the inputs, are cleared), so that the bypass stays in line; the
        // block is silence, and the host hears of it at the next idle.
        if (delayed < frames) DelayPiece(ports, delayed, frames - delayed, false);
        RenderFailed(ports, frames);
    }

    FinishCounts(ports, frames);
    return frames;
}

CEffectProcess* NewWrapperNIMBProcess() { return new (std::nothrow) CWrapperNIMBProcess(); }
