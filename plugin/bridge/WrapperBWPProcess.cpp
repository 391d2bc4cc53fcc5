#include "bridge/WrapperBWPProcess.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

CWrapperBWPProcess::CWrapperBWPProcess() {
    fInputOffset.store(0);
    fPrimingPending.store(fLatency >= 1 ? 1 : 0);
}

int32_t CWrapperBWPProcess::Render(uint8_t bypass) {
    BeginRender();
    if (!fWrapper || fWrapper->Effect() == nullptr || bypass != 0) {
        const int32_t produced = DryPassThrough();
        EndRender();
        return produced;
    }

    const SRenderPorts ports = RenderPorts();
    int32_t frames = 0;
    if (ports.in[0] != nullptr && ports.out[0] != nullptr && ports.in[0]->buffer != nullptr &&
        ports.in[1]->buffer != nullptr && ports.out[0]->buffer != nullptr && ports.out[1]->buffer != nullptr)
        frames = std::max(ports.in[0]->sampleCount, 0);

    int32_t produced = 0;
    const int32_t piece = PieceLength();
    if (fPrimingPending.load() != 0) {
        // Priming takes only the samples the block holds, over as many blocks as it needs; what
        // comes out is discarded. The input offset follows the samples fed, so that the host
        // places the next unfed input.
        const int32_t fed = fInputOffset.load();
        const int32_t take = std::min(frames, fLatency - fed);
        for (int32_t offset = 0; offset < take;) {
            const int32_t n = std::min(piece, take - offset);
            ProcessPiece(ports, offset, n);
            offset += n;
        }
        fInputOffset.store(fed + take);
        if (fed + take >= fLatency) fPrimingPending.store(0);
    } else {
        // A block longer than the work buffers goes to the effect in pieces that fit.
        const int32_t whole = std::max(fWorkBufferLength, 1);
        const bool inOutputs = frames > 0 && OutputsSeparate(ports, frames);
        for (int32_t offset = 0; offset < frames;) {
            const int32_t n = std::min(whole, frames - offset);
            ProcessStretch(ports, offset, n, n, inOutputs);
            offset += n;
        }
        produced = frames;
    }

    FinishCounts(ports, produced);
    EndRender();
    return produced;
}

int32_t CWrapperBWPProcess::DryPassThrough() {
    const SRenderPorts ports = RenderPorts();
    int32_t frames = 0;
    if (ports.in[0] != nullptr && ports.out[0] != nullptr) frames = std::max(ports.in[0]->sampleCount, 0);
    for (int c = 0; c < 2 && frames > 0; ++c) {
        const float* in = ports.in[c]->buffer;
        float* out = ports.out[c]->buffer;
        if (in != nullptr && out != nullptr && in != out) std::memmove(out, in, size_t(frames) * sizeof(float));
    }
    for (SPortRecord* in : ports.in)
        if (in != nullptr) in->sampleCount = 0;
    for (SPortRecord* out : ports.out)
        if (out != nullptr) out->sampleCount = frames;
    return frames;
}

int32_t CWrapperBWPProcess::GetInputPosition(int16_t input, int32_t outputPosition, int32_t* position) {
    if (position == nullptr) return 0;
    int16_t inputs = 0;
    GetInputChannelCount(&inputs);
    const bool exists = (input >= 1 && input <= inputs) || (KeyInputStem() > 0 && input == KeyInputStem());
    if (!exists) {
        *position = 0;
        return 0;
    }
    // Bypassed, the dry pass-through gives back the input it is handed, so the host places the
    // input of the output position itself; processing, the input runs ahead by the latency fed.
    const int64_t offset = Bypass() != 0 ? 0 : fInputOffset.load();
    const int64_t at = int64_t(outputPosition) + offset;
    *position = int32_t(std::clamp<int64_t>(at, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    return 0;
}

CEffectProcess* NewWrapperBWPProcess() { return new (std::nothrow) CWrapperBWPProcess(); }
