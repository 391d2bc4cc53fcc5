// The offline bridge process ('LSGa'): the host fills the ports and calls the render routine on
// its offline-processing thread. The first samples of a pass prime the effect with its latency
// and produce nothing; from then on the input position answer adds the latency, so that the
// processed result lines up with the unprocessed audio. The bypass is the input unchanged. A
// block that the effect throws out of is silence; the host hears of it at the next idle.
#pragma once

#include <atomic>

#include "base/Nonblocking.h"
#include "bridge/WrapperProcess.h"

class CWrapperBWPProcess : public CWrapperProcess {
public:
    CWrapperBWPProcess();

    // Runs on the host's offline-processing thread with the same rule as the real-time render: no
    // allocation, no lock, no system call (checked by the RealtimeSanitizer build).
    int32_t Render(uint8_t bypass) WRAPPER_NONBLOCKING override;
    // Input port numbers count from 1 (the key input included); for one of them, the input
    // position of an output position is that position plus the input offset.
    int32_t GetInputPosition(int16_t input, int32_t outputPosition, int32_t* position) override;

    // Copies input 0's sample count of samples from the inputs to the outputs (the first ports
    // standing in for absent second ones), without delay; answers that count.
    int32_t DryPassThrough();

    // Inspection.
    // While the effect has been fed less than its latency beyond the output.
    bool PrimingPending() const { return fInputOffset.load() < CurrentLatency(); }
    int32_t InputOffset() const { return fInputOffset.load(); }

private:
    // The block through the effect: priming while fed is below the latency, processing from then
    // on; fed and produced are updated as the block goes.
    void RenderBlock(const SRenderPorts& ports, int32_t frames, int32_t latency, int32_t piece, int32_t& fed,
                     int32_t& produced) WRAPPER_NONBLOCKING;
    // How far the input runs ahead of the output: the samples fed while priming, the latency once
    // primed. It follows the effect's latency: up by what a render drops as priming, down at the
    // first render after the latency went down.
    std::atomic<int32_t> fInputOffset{0};
};

// Factory of the offline type: null when the allocation fails.
CEffectProcess* NewWrapperBWPProcess();
