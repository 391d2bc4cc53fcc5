#include "bridge/WrapperBWPProcess.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

CWrapperBWPProcess::CWrapperBWPProcess() {
    fDryDelay = false;  // the bypass passes the input through where it stands
    fInputOffset.store(0);
}

int32_t CWrapperBWPProcess::Render(uint8_t bypass) WRAPPER_NONBLOCKING {
    const CRenderScope rendering(*this);
    if (!fWrapper || fWrapper->Effect() == nullptr || bypass != 0) return DryPassThrough();
    BeginBlock();

    const SRenderPorts ports = RenderPorts();
    int32_t frames = 0;
    if (ports.in[0] != nullptr && ports.out[0] != nullptr && ports.in[0]->buffer != nullptr &&
        ports.in[1]->buffer != nullptr && ports.out[0]->buffer != nullptr && ports.out[1]->buffer != nullptr)
        frames = std::max(ports.in[0]->sampleCount, 0);

    // The host placed this block's input at the output position plus the input offset, as it was
    // answered; the offset follows the effect's latency from here on.
    const int32_t latency = fLatency.load(std::memory_order_relaxed);
    int32_t fed = fInputOffset.load();
    int32_t produced = 0;
    const int32_t piece = PieceLength();
    const bool priming = fed < latency;
    try {
        RenderBlock(ports, frames, latency, piece, fed, produced);
    } catch (...) {
        // The effect threw: the block counts as fed to it (priming takes what it would have
        // taken), what it would have produced is silence, and the host hears of it at the next
        // idle.
        fed = priming ? int32_t(std::min<int64_t>(int64_t(fed) + frames, latency)) : latency;
        produced = priming ? 0 : frames;
        RenderFailed(ports, produced);
    }
    fInputOffset.store(fed);

    FinishCounts(ports, produced);
    return produced;
}

void CWrapperBWPProcess::RenderBlock(const SRenderPorts& ports, int32_t frames, int32_t latency, int32_t piece,
                                     int32_t& fed, int32_t& produced) WRAPPER_NONBLOCKING {
    if (fed < latency) {
        // Priming takes only the samples the block holds, over as many blocks as it needs; what
        // comes out is discarded. The input offset follows the samples fed, so that the host
        // places the next unfed input. A priming that fits a piece is one call.
        const int32_t take = std::min(frames, latency - fed);
        for (int32_t offset = 0; offset < take;) {
            const int32_t n = std::min(piece, take - offset);
            ProcessPiece(ports, offset, n);
            offset += n;
        }
        fed += take;
    } else {
        // An effect whose latency went down: the host places the input from the new offset, and
        // the effect hears the difference once more, so that its output stays in line.
        fed = latency;
        // Stretches that fit the work buffers, each in calls of at most the block size the effect
        // was told.
        const int32_t whole = std::max(fWorkBufferLength, 1);
        const bool inOutputs = frames > 0 && fSecondOutput == 1 && OutputsSeparate(ports, frames);
        for (int32_t offset = 0; offset < frames;) {
            const int32_t n = std::min(whole, frames - offset);
            ProcessStretch(ports, offset, n, piece, inOutputs);
            offset += n;
        }
        produced = frames;
        // A latency that the effect announced while it processed this block (many tell it only
        // on their first call): what it delayed is dropped as priming, the outputs move up, and
        // the input offset grows by as much.
        const int32_t drop = std::min(produced, CurrentLatency() - fed);
        if (drop > 0) {
            produced -= drop;
            for (int c = 0; c < 2; ++c) {
                if (c == 1 && ports.out[1] == ports.out[0]) break;
                float* out = ports.out[c]->buffer;
                std::memmove(out, out + drop, size_t(produced) * sizeof(float));
            }
            fed += drop;
        }
    }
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
