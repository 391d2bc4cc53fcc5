// The test recording and the comparison of two sound files.
#include <algorithm>
#include <cmath>

#include "Controls.h"
#include "Json.h"
#include "Render.h"

namespace pihost {
namespace {

// A small deterministic noise source (the same samples on every system).
class Noise {
public:
    float Next() {
        // Unsigned arithmetic wraps modulo 2^32, which is well defined, so the sequence is the
        // same on each host.
        state_ = state_ * 1664525u + 1013904223u;
        // The shift keeps the sign and the upper 24 bits, which a float holds exactly. The result
        // lies from -1 up to, but not including, 1.
        return float(int32_t(state_) >> 8) / float(1 << 23);
    }

private:
    // A fixed start: each new Noise repeats the same sequence.
    uint32_t state_ = 0x2545F491u;
};

constexpr double kPi = 3.14159265358979323846;

}  // namespace

// Adds decaying drum hits into two silent channels, then scales the sum. One Noise serves all the
// hits in turn, so changing the order or length of a noisy hit changes the noise of those after
// it.
Audio TestRecording(int32_t rate, double seconds) {
    Audio audio;
    audio.rate = rate;
    audio.format = Wav16Format();
    // A negative duration gives an empty recording. Five seconds at 44100 Hz are 220500 frames.
    const size_t frames = size_t(std::max(0.0, seconds * rate));
    audio.channels.assign(2, std::vector<float>(frames, 0.0f));
    Noise noise;
    float lastNoise = 0.0f;  // of the hats' first difference
    // 120 beats per minute in sixteenths; each hit is (step, instrument, loudness).
    const double step = 0.125;
    struct Hit {
        int step;
        int instrument;  // 0 kick, 1 snare, 2 closed hat, 3 tom
        double level;
    };
    std::vector<Hit> bar = {{0, 0, 1.0},  {2, 2, 0.15}, {4, 1, 0.9},  {6, 2, 0.12}, {7, 0, 0.35}, {8, 0, 0.95},
                            {10, 2, 0.2}, {11, 1, 0.2}, {12, 1, 1.0}, {13, 3, 0.4}, {14, 2, 0.1}, {15, 3, 0.7}};
    // A bar lasts 16 * 0.125 = 2 seconds, so 5 seconds need 3 bars; the frame limit in the sample
    // loop cuts off the last one.
    const int bars = int(std::ceil(seconds / (16 * step)));
    for (int b = 0; b < bars; ++b) {
        for (const Hit& hit : bar) {
            // Every second bar is played softer, so that loud and soft passages alternate.
            const double level = hit.level * (b % 2 == 1 ? 0.35 : 1.0);
            // Step 14 of the second bar starts at (16 + 14) * 0.125 = 3.75 seconds, which is frame
            // 165375 at 44100 Hz.
            const size_t at = size_t((b * 16 + hit.step) * step * rate);
            const double decay = hit.instrument == 0   ? 0.18
                                 : hit.instrument == 1 ? 0.12
                                 : hit.instrument == 2 ? 0.03
                                                       : 0.25;
            // After five decay times the envelope is down to about 0.7 percent, so stopping there
            // is barely audible. Hits can be longer than the gap to the next one, which is why
            // samples are added and not assigned.
            const size_t length = size_t(decay * 5.0 * rate);
            const double pan = hit.instrument == 2 ? 0.7 : hit.instrument == 3 ? 0.35 : 0.5;  // 0 left, 1 right
            double phase = 0.0;
            for (size_t i = 0; i < length && at + i < frames; ++i) {
                const double t = double(i) / rate;
                // The second factor rises from 0 to 1 within the first half millisecond, so a hit
                // does not start with a jump.
                const double envelope = std::exp(-t / decay) * std::min(1.0, t * 2000.0);
                double x = 0.0;
                switch (hit.instrument) {
                    case 0:  // a sine falling from 120 to 45 Hz
                        // The phase is summed sample by sample because the frequency changes as it
                        // goes; multiplying the current frequency by t would give a different
                        // pitch.
                        phase += 2.0 * kPi * (45.0 + 75.0 * std::exp(-t * 30.0)) / rate;
                        x = std::sin(phase);
                        break;
                    case 1:  // noise over a 190 Hz tone
                        phase += 2.0 * kPi * 190.0 / rate;
                        x = 0.55 * noise.Next() + 0.45 * std::sin(phase);
                        break;
                    case 2:  // bright noise (first difference)
                    {
                        const float n = noise.Next();
                        // Subtracting the previous value weakens the low frequencies. `lastNoise`
                        // lives outside the hit loop, so each hat goes on from the one before.
                        x = 0.8 * (n - lastNoise);
                        lastNoise = n;
                        break;
                    }
                    default:  // a tom: 110 Hz with a little noise
                        phase += 2.0 * kPi * 110.0 / rate;
                        x = 0.85 * std::sin(phase) + 0.15 * noise.Next();
                }
                const double v = 0.7 * level * envelope * x;
                // Square-root gains keep the power constant, as their squares add up to 1. The hat
                // at 0.7 gets about 0.55 on the left and 0.84 on the right.
                audio.channels[0][at + i] += float(v * std::sqrt(1.0 - pan));
                audio.channels[1][at + i] += float(v * std::sqrt(pan));
            }
        }
    }
    // Peak at -1 dBFS.
    float peak = 0.0f;
    for (const auto& channel : audio.channels)
        for (const float x : channel) peak = std::max(peak, std::fabs(x));
    // An empty or silent recording has no peak to divide by and stays as it is.
    if (peak > 0.0f) {
        // -1 dB is a factor of about 0.891. One scale for both channels keeps the stereo balance.
        const float scale = float(std::pow(10.0, -1.0 / 20.0)) / peak;
        for (auto& channel : audio.channels)
            for (float& x : channel) x *= scale;
    }
    return audio;
}

// Refuses an output this build cannot write before making any samples, then makes five seconds,
// reduces them to mono if asked, writes the file and reports on it as JSON or text.
int RunMakeTestRecording(const Arguments& args, std::FILE* out, std::FILE* err) {
    const bool raw = args.output.size() > 4 && args.output.compare(args.output.size() - 4, 4, ".f32") == 0;
    if (!raw && !HaveSoundFiles())
        return UsageError("this build of pihost writes no sound files; name a raw file OUT.f32", err);
    Audio audio = TestRecording(args.rate, 5.0);
    if (args.channels == 1) {
        // The average of the two channels cannot exceed their common peak, so mono needs no new
        // limit. The second channel is removed only after the loop has read it.
        for (size_t i = 0; i < audio.channels[0].size(); ++i)
            audio.channels[0][i] = 0.5f * (audio.channels[0][i] + audio.channels[1][i]);
        audio.channels.pop_back();
    }
    // Replaces the 16-bit format set by TestRecording with the requested one; 0 marks raw.
    audio.format = raw ? 0 : WavFormat(args.format);
    std::string error;
    if (!(raw ? WriteRawFile(args.output, audio, error) : WriteSoundFile(args.output, audio, audio.format, error))) {
        std::fprintf(err, "pihost: %s\n", error.c_str());
        return kExitBadAudio;
    }
    if (args.json) {
        PrintRecordingJson(args.output, audio.rate, audio.channels, raw ? "raw 32-bit float" : FormatText(audio.format),
                           out);
        return kExitOk;
    }
    std::fprintf(out, "wrote %s: %lld frames, %d channel(s) at %d Hz, %s\n", args.output.c_str(),
                 (long long)audio.Frames(), int(audio.channels.size()), int(audio.rate),
                 raw ? "raw 32-bit float" : FormatText(audio.format).c_str());
    return kExitOk;
}

namespace {

// A file compare takes: sound files first, then raw ones with --channels and --rate or, where not
// given, the shape of the other file when it is a sound file (two raw files: --channels needed,
// the rate 44100 unless --rate).
int ReadCompared(const Arguments& args, Audio& a, Audio& b, std::FILE* err) {
    // A comparison takes two inputs: A is the path in args.input and B the one in args.output,
    // which is only read here.
    const bool rawA = IsRawPath(args.input), rawB = IsRawPath(args.output);
    if ((!rawA || !rawB) && !HaveSoundFiles())
        return UsageError("this build of pihost reads no sound files; compare raw files (.f32) with --channels", err);
    // Neither file could tell the shape of the other, so the channel count has to come from the
    // arguments.
    if (rawA && rawB && args.channels == 0)
        return UsageError("two raw files need --channels (and --rate, default 44100) to be compared", err);
    if (!rawA)
        if (const int read = ReadAudioInput(args.input, args.strict, a, err); read != kExitOk) return read;
    if (!rawB)
        if (const int read = ReadAudioInput(args.output, args.strict, b, err); read != kExitOk) return read;
    // Visits A, then B, and reads those that are raw. Any sound file has been loaded by now, so
    // its shape is at hand in `other`.
    for (const bool second : {false, true}) {
        if (!(second ? rawB : rawA)) continue;
        const Audio& other = second ? a : b;
        const bool otherSound = !(second ? rawA : rawB);
        const int32_t channels = args.channels > 0 ? args.channels : int32_t(other.channels.size());
        // The argument wins, then the sound file's rate, then 44100. A raw A beside a 48000 Hz
        // stereo WAV, with no options given, is read as 2 channels at 48000 Hz.
        const int32_t rate = args.rate > 0 ? args.rate : otherSound ? other.rate : 44100;
        std::string error;
        if (!ReadRawFile(second ? args.output : args.input, channels, rate, second ? b : a, error)) {
            std::fprintf(err, "pihost: %s\n", error.c_str());
            return kExitBadAudio;
        }
    }
    return kExitOk;
}

}  // namespace

// Finds the largest absolute difference over the frames both files share, and returns kExitDiffers
// when the shapes differ or the tolerance is exceeded.
int RunCompare(const Arguments& args, std::FILE* out, std::FILE* err) {
    Audio a, b;
    if (const int read = ReadCompared(args, a, b, err); read != kExitOk) return read;
    const bool sameShape = a.channels.size() == b.channels.size() && a.rate == b.rate;
    // Frames k of A and k + delay of B, where both exist.
    const int64_t first = std::max<int64_t>(0, -int64_t(args.delay));
    const int64_t last = std::min<int64_t>(a.Frames(), b.Frames() - args.delay);
    double largest = 0.0;
    // -1 means that no sample has been compared yet.
    int64_t where = -1;
    size_t channel = 0;
    if (sameShape)
        for (size_t c = 0; c < a.channels.size(); ++c)
            for (int64_t k = first; k < last; ++k) {
                const double x = a.channels[c][size_t(k)], y = b.channels[c][size_t(k + args.delay)];
                // Samples that are not numbers differ from everything except the same kind of
                // non-number; an infinite difference is never within a tolerance.
                double d = std::fabs(x - y);
                // These cases need their own tests: a difference involving NaN is NaN and would
                // fail the `>` below, and so would the difference of two equal infinities.
                if (std::isnan(x) || std::isnan(y))
                    d = std::isnan(x) && std::isnan(y) ? 0.0 : HUGE_VAL;
                else if (std::isinf(x) || std::isinf(y))
                    d = x == y ? 0.0 : HUGE_VAL;
                // The first sample is taken whatever its difference, so that identical files still
                // report a position. After that only a strictly larger one counts, so a tie keeps
                // the earlier find, with channel 1 searched first.
                if (d > largest || where < 0) {
                    largest = d;
                    where = k;
                    channel = c;
                }
            }
    // `last` lies below `first` when the delay leaves no overlap; the count is then 0.
    const int64_t compared = std::max<int64_t>(0, last - first);
    // A negative tolerance turns the limit off, so files of the same shape pass whatever their
    // difference.
    const bool within = sameShape && (args.tolerance < 0 || largest <= args.tolerance);
    if (args.json) {
        json::Writer w;
        w.BeginObject();
        w.Key("command").String("compare");
        w.Key("a").String(args.input);
        w.Key("b").String(args.output);
        w.Key("same_shape").Bool(sameShape);
        w.Key("channels").Number(int64_t(a.channels.size()));
        w.Key("frames_a").Number(a.Frames());
        w.Key("frames_b").Number(b.Frames());
        w.Key("delay").Number(args.delay);
        w.Key("compared").Number(compared);
        w.Key("largest_difference").Real(largest);
        w.Key("frame").Number(where);
        // Channels are counted from 1 in the output, while frames are counted from 0.
        w.Key("channel").Number(int64_t(channel + 1));
        w.Key("within_tolerance").Bool(within);
        w.EndObject();
        std::fprintf(out, "%s\n", w.Text().c_str());
    } else if (!sameShape) {
        std::fprintf(out, "%s: %d channel(s) at %d Hz; %s: %d channel(s) at %d Hz: not comparable\n",
                     args.input.c_str(), int(a.channels.size()), int(a.rate), args.output.c_str(),
                     int(b.channels.size()), int(b.rate));
    } else {
        std::fprintf(out, "compared %lld frames of %d channel(s) (B %d frames later): largest difference %.9g",
                     (long long)compared, int(a.channels.size()), int(args.delay), largest);
        // Left out for identical samples, whose logarithm would be minus infinity. A difference of
        // 0.001 prints as -60.0 dBFS.
        if (largest > 0.0)
            std::fprintf(out, " (%.1f dBFS) at frame %lld, channel %d", 20.0 * std::log10(largest), (long long)where,
                         int(channel + 1));
        std::fprintf(out, "\n");
        // Unequal lengths are only reported; they do not change the exit code.
        if (a.Frames() != b.Frames())
            std::fprintf(out, "lengths differ: %lld and %lld frames\n", (long long)a.Frames(), (long long)b.Frames());
    }
    return within ? kExitOk : kExitDiffers;
}

}  // namespace pihost
