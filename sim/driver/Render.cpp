/*
 * Moves audio through one process of a loaded module, either block by block on the calling thread
 * or by handing whole buffers to the real-time engine and polling it. Both ways check the job,
 * read the latency and key input support, and connect the port records before rendering starts.
 * Offline, the records are refilled for each block and the loop advances by what the process says
 * it produced, not by what was asked for. In real time the samples travel through the stream's
 * pointers instead. A failure returns a code and a message, and the connection object undoes the
 * port connections on early returns.
 */
#include "driver/Render.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace simdriver {
namespace {

constexpr int32_t kLargestBlock = 1 << 20;     // the stand-in host's largest buffers
constexpr int64_t kLargestFrames = INT32_MAX;  // positions cross the routine table as 32-bit values

// A failed query counts as no key input, just like an answer of zero.
bool HasKeyInput(const Module& module, uint32_t typeID) {
    int32_t value = 0;
    return module.IsCapabilitySupported(typeID, Capability::kKeyInput, &value) == 0 && value != 0;
}

// The host-owned port records, connected for the life of the object.
class Connection {
public:
    Connection(const Module& module, uint32_t typeID, int32_t reference) : m_(module), type_(typeID), ref_(reference) {}
    // Covers the early returns of both render functions; the result is dropped because nobody is
    // left to receive it.
    ~Connection() { Disconnect(); }

    int32_t Connect(size_t inputs, size_t outputs, std::string& error) {
        // Both vectors get their full size before the first connection: the process is given the
        // addresses of their elements, so they must not be resized while ports are connected.
        inputs_.assign(inputs, SHostPortRecord{});
        outputs_.assign(outputs, SHostPortRecord{});
        for (size_t i = 0; i < inputs; ++i) {
            const int32_t r = m_.Call(sel::kConnectInput, type_, ref_, int32_t(i + 1), intptr_t(&inputs_[i]));
            if (r != 0) return Failed(r, "connecting input port " + std::to_string(i + 1), error);
            // Counted only after success, so that Disconnect undoes exactly what was done: if
            // input port 3 fails, the count stays 2 and ports 2 and 1 are disconnected.
            connectedInputs_ = i + 1;
        }
        for (size_t i = 0; i < outputs; ++i) {
            const int32_t r = m_.Call(sel::kConnectOutput, type_, ref_, int32_t(i + 1), intptr_t(&outputs_[i]));
            if (r != 0) return Failed(r, "connecting output port " + std::to_string(i + 1), error);
            connectedOutputs_ = i + 1;
        }
        return 0;
    }

    // Disconnects every port connected; the first failure, or 0.
    int32_t Disconnect() {
        int32_t first = 0;
        // The counter doubles as the port number and falls even when a call fails. Each port is
        // therefore tried once, and a second Disconnect, such as the destructor's, finds nothing
        // left to do.
        for (; connectedInputs_ > 0; --connectedInputs_) {
            const int32_t r = m_.Call(sel::kDisconnectInput, type_, ref_, int32_t(connectedInputs_));
            if (first == 0) first = r;
        }
        for (; connectedOutputs_ > 0; --connectedOutputs_) {
            const int32_t r = m_.Call(sel::kDisconnectOutput, type_, ref_, int32_t(connectedOutputs_));
            if (first == 0) first = r;
        }
        return first;
    }

    std::vector<SHostPortRecord>& inputs() { return inputs_; }
    std::vector<SHostPortRecord>& outputs() { return outputs_; }

private:
    static int32_t Failed(int32_t code, const std::string& what, std::string& error) {
        error = what + " failed: error " + std::to_string(code);
        return code;
    }

    // Held by reference, so the module must outlive the connection, whose destructor may still
    // call it.
    const Module& m_;
    uint32_t type_;
    int32_t ref_;
    std::vector<SHostPortRecord> inputs_, outputs_;
    size_t connectedInputs_ = 0, connectedOutputs_ = 0;
};

bool CheckJob(const RenderJob& job, size_t maxPorts, std::string& error) {
    if (job.input.empty() || job.output.empty() || job.input.size() > maxPorts || job.output.size() > maxPorts) {
        error = "a render needs 1 to " + std::to_string(maxPorts) + " input and output channels";
        return false;
    }
    // A null input passes when there are no input frames, since nothing is then copied from it.
    for (const float* p : job.input)
        if (p == nullptr && job.frames > 0) {
            error = "an input channel has no samples";
            return false;
        }
    for (const float* p : job.output)
        if (p == nullptr && job.frames > 0) {
            error = "an output channel has no room";
            return false;
        }
    if (job.frames < 0 || job.frames > kLargestFrames) {
        error = "the input has " + std::to_string(job.frames) + " frames; at most " + std::to_string(kLargestFrames) +
                " can be rendered";
        return false;
    }
    // Subtracting keeps the check from overflowing, because frames is already known to lie between
    // 0 and the limit. With 2147483000 input frames a tail of 647 passes and 648 is refused. The
    // sum of both therefore fits the 32-bit positions and record fields used later.
    if (job.tail < 0 || job.tail > kLargestFrames - job.frames) {
        error = "a tail of " + std::to_string(job.tail) + " frames after " + std::to_string(job.frames) +
                " input frames; at most " + std::to_string(kLargestFrames) + " frames can be rendered";
        return false;
    }
    return true;
}

}  // namespace

int32_t ProcessLatency(const Module& module, uint32_t typeID, int32_t reference) {
    int32_t latency = 0;
    if (module.Call(sel::kGetLongStatus, typeID, reference, &latency) != 0) return 0;
    // A negative status is treated as no latency, so callers can divide and add without checking
    // the sign.
    return std::max(latency, int32_t(0));
}

int32_t RenderOffline(const Module& module, const RenderJob& job, RenderStats& stats, std::string& error) {
    stats = RenderStats();
    // Without a defined multi-channel layout beyond the stereo types, up to 48 ports as the process has.
    if (!CheckJob(job, 48, error)) return kErrRenderArguments;
    if (job.blockSize < 1 || job.blockSize > kLargestBlock) {
        error = "the offline block must be 1 to " + std::to_string(kLargestBlock) + " frames, not " +
                std::to_string(job.blockSize);
        return kErrRenderArguments;
    }
    stats.latency = ProcessLatency(module, job.typeID, job.reference);
    stats.keyInput = HasKeyInput(module, job.typeID);
    // The process first feeds its effect the latency from as many blocks as that takes, producing
    // nothing meanwhile; only a longer silence is a failure. The blocks are as long as the records
    // the host hands over (shorter than the block size near the end, and always in a file shorter
    // than one block). The latency is asked again when a block is silent: an effect may tell it
    // only once it processes.
    const auto silentLimit = [&](int32_t recordFrames) {
        // The division rounds up to whole blocks. With a latency of 1000, records of 256 frames
        // and the default allowance of 64, it gives 64 + 1255 / 256 = 68, so the 68th silent block
        // in a row fails. The caller passes a count of at least 1, which keeps the divisor from
        // being zero.
        const int64_t latency = ProcessLatency(module, job.typeID, job.reference);
        return job.maxSilentBlocks + (latency + recordFrames - 1) / recordFrames;
    };

    // The records hold exactly the block, so that a process reading past them is caught.
    const size_t capacity = size_t(job.blockSize);
    // The key input takes one extra record after the job's own inputs, so its port number is one
    // past theirs.
    const size_t inputs = job.input.size() + (stats.keyInput ? 1 : 0);
    std::vector<std::vector<float>> in(inputs, std::vector<float>(capacity, 0.0f));
    std::vector<std::vector<float>> out(job.output.size(), std::vector<float>(capacity, 0.0f));

    // Declared after the sample buffers and so destroyed before them: ports are disconnected while
    // the memory their records point to still exists.
    Connection connection(module, job.typeID, job.reference);
    if (const int32_t r = connection.Connect(inputs, job.output.size(), error); r != 0) return r;

    const int64_t total = job.frames + job.tail;
    int64_t produced = 0;
    int64_t silent = 0;
    auto lastReport = std::chrono::steady_clock::now();
    while (produced < total) {
        const int32_t count = int32_t(std::min<int64_t>(job.blockSize, total - produced));
        // Runs before the input positions are asked for. After a silent block it is called again
        // with the same frame, as nothing was produced in between.
        if (job.betweenBlocks) job.betweenBlocks(produced);
        for (size_t p = 0; p < job.input.size(); ++p) {
            int32_t position = 0;
            const int32_t r = module.Call(sel::kGetInputPosition, job.typeID, job.reference, int16_t(p + 1),
                                          int32_t(produced), &position);
            if (r != 0) {
                error = "the input position of port " + std::to_string(p + 1) + " failed: error " + std::to_string(r);
                return r;
            }
            if (position < 0) {
                error = "the process asks for input at position " + std::to_string(position);
                return kErrInputPosition;
            }
            // Clamping handles a position near or past the end of the input. With 1000 input
            // frames, position 900 and a block of 256, 100 samples are copied and 156 zeros
            // follow; at position 1200 the whole buffer is zeros.
            const int64_t available = std::clamp<int64_t>(job.frames - position, 0, int64_t(capacity));
            if (available > 0) std::memcpy(in[p].data(), job.input[p] + position, size_t(available) * sizeof(float));
            std::fill(in[p].begin() + available, in[p].end(), 0.0f);
        }
        if (stats.keyInput) std::fill(in.back().begin(), in.back().end(), 0.0f);
        // The records are overwritten in place, which keeps the addresses given to the process
        // valid.
        for (size_t p = 0; p < inputs; ++p)
            connection.inputs()[p] = SHostPortRecord{in[p].data(), count, 0, int32_t(total)};
        for (size_t p = 0; p < out.size(); ++p)
            connection.outputs()[p] = SHostPortRecord{out[p].data(), count, 0, int32_t(total)};

        int32_t rendered = 0;
        const int32_t r = module.Call(sel::kRenderAndCount, job.typeID, job.reference, &rendered);
        ++stats.blocks;
        if (r != 0) {
            error = "rendering block " + std::to_string(stats.blocks) + " failed: error " + std::to_string(r);
            return r;
        }
        // The bound is the buffer capacity, not the count asked for, so a short last block may
        // still be answered with a full one; the surplus is cut off below.
        if (rendered < 0 || size_t(rendered) > capacity) {
            error = "the process claims " + std::to_string(rendered) + " samples from a block of " +
                    std::to_string(count) + " (its output records hold " + std::to_string(capacity) + ")";
            return kErrTooMuchOutput;
        }
        stats.largestBlock = std::max(stats.largestBlock, count);
        if (rendered == 0) {
            if (++silent >= silentLimit(count)) {
                error = "the process produced no output in " + std::to_string(silent) + " blocks in a row (" +
                        std::to_string(produced) + " of " + std::to_string(total) + " frames done)";
                return kErrNoOutput;
            }
            continue;
        }
        silent = 0;
        // Keeps the copy inside the caller's buffers. With 900 of 1000 frames done and 256
        // rendered, only 100 are kept.
        const int64_t kept = std::min<int64_t>(rendered, total - produced);
        for (size_t p = 0; p < out.size(); ++p)
            std::memcpy(job.output[p] + produced, out[p].data(), size_t(kept) * sizeof(float));
        produced += kept;
        stats.framesOut = produced;
        const auto now = std::chrono::steady_clock::now();
        // Reports at most about ten times a second; the call after the loop always delivers the
        // final figure.
        if (job.progress && now - lastReport >= std::chrono::milliseconds(100)) {
            job.progress(produced, total);
            lastReport = now;
        }
    }
    if (job.progress) job.progress(produced, total);
    stats.latencyAfter = ProcessLatency(module, job.typeID, job.reference);
    // Disconnecting here rather than leaving it to the destructor lets a failure reach the caller.
    if (const int32_t r = connection.Disconnect(); r != 0) {
        error = "disconnecting the ports failed: error " + std::to_string(r);
        return r;
    }
    return 0;
}

int32_t RenderRealTime(const Module& module, const RenderJob& job, RenderStats& stats, std::string& error) {
    stats = RenderStats();
    // Two ports at most, because the stream has two input and two output pointers; the key input
    // has its own and is not counted.
    if (!CheckJob(job, 2, error)) return kErrRenderArguments;
    if (job.blockSize < 0 || job.blockSize > kLargestBlock) {
        error = "the engine block must be 0 (the maximum quantum) to " + std::to_string(kLargestBlock) +
                " frames, not " + std::to_string(job.blockSize);
        return kErrRenderArguments;
    }
    stats.latency = ProcessLatency(module, job.typeID, job.reference);
    stats.keyInput = HasKeyInput(module, job.typeID);

    Connection connection(module, job.typeID, job.reference);
    if (const int32_t r = connection.Connect(job.input.size() + (stats.keyInput ? 1 : 0), job.output.size(), error);
        r != 0)
        return r;

    // The engine renders as many frames as its input holds: with a tail, the input is copied
    // with silence after it (before the engine starts).
    const int64_t total = job.frames + job.tail;
    // Must stay alive until the render thread has finished, since the stream holds plain pointers
    // into it. It remains empty without a tail, and the engine then reads the caller's buffers
    // directly.
    std::vector<std::vector<float>> padded;
    if (job.tail > 0)
        for (const float* p : job.input) {
            padded.emplace_back(size_t(total), 0.0f);
            if (job.frames > 0) std::memcpy(padded.back().data(), p, size_t(job.frames) * sizeof(float));
        }

    // Zeroed first, so a port the job does not fill stays null, which the engine takes as silence
    // for an input and as discarded for an output.
    SimRtStream stream{};
    stream.typeID = job.typeID;
    stream.reference = job.reference;
    stream.frames = total;
    for (size_t p = 0; p < job.input.size(); ++p) stream.input[p] = padded.empty() ? job.input[p] : padded[p].data();
    stream.key = nullptr;  // silence
    for (size_t p = 0; p < job.output.size(); ++p) stream.output[p] = job.output[p];
    stream.blockSize = job.blockSize;
    stream.realtime = job.paced ? 1 : 0;
    stream.sampleRate = job.sampleRate;
    stream.loop = 0;
    stream.threadStart = job.threadStart;
    stream.threadEnd = job.threadEnd;
    stream.hookContext = job.hookContext;
    // On failure there is no render thread to wait for, and the connection is undone on return.
    // The -50 in the message is SIM_ERR_PARAM.
    if (const int32_t r = sim_rt_start(&stream); r != 0) {
        error = "the real-time engine did not start: error " + std::to_string(r) +
                (r == -50 ? " (bad stream)" : " (is the process published to the engine?)");
        return r;
    }
    SimRtStatus status{};
    for (;;) {
        sim_rt_status(&status);
        if (job.progress) job.progress(status.framesDone, total);
        if (status.running == 0) break;
        if (job.betweenBlocks) job.betweenBlocks(status.framesDone);
        // At least one millisecond, so that a zero or negative setting does not turn the polling
        // into a busy loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(job.pollMilliseconds, int32_t(1))));
    }
    // The loop ends on the running flag alone; this call waits for the thread to finish and
    // supplies the first failure of the callback. The status is then read again for the final
    // counts.
    const int32_t failure = sim_rt_wait();
    sim_rt_status(&status);
    if (job.progress) job.progress(status.framesDone, total);
    // Filled in before the failure checks, so the caller can see how far a failed render got.
    stats.blocks = status.callbacks;
    stats.framesOut = status.framesDone;
    stats.largestBlock = status.maxCallFrames;
    stats.silentCalls = status.silentCalls;
    stats.latencyAfter = ProcessLatency(module, job.typeID, job.reference);
    if (failure != 0) {
        error = "the render callback failed: error " + std::to_string(failure);
        return failure;
    }
    if (status.framesDone < total) {
        error = "the engine served " + std::to_string(status.framesDone) + " of " + std::to_string(total) + " frames";
        return kErrNoOutput;
    }
    // Reached only after the render thread has ended, so no callback is using the ports as they
    // are disconnected.
    if (const int32_t r = connection.Disconnect(); r != 0) {
        error = "disconnecting the ports failed: error " + std::to_string(r);
        return r;
    }
    return 0;
}

}  // namespace simdriver
