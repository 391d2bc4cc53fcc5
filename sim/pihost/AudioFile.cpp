/*
 * Converts audio between files and the planar float samples of Audio, either as raw interleaved
 * floats or through libsndfile. Readers work in chunks of frames and split them into one vector
 * per channel; writers interleave them again and pass the bytes to an OutputFile, whose Commit is
 * the last step of a write that succeeded. OutputKindFor settles raw or sound file, and the
 * libsndfile format, before a write. When the build has no libsndfile, a second set of functions
 * with the same signatures refuses sound files with a reason, while the raw functions stay the
 * same. Failures come back as false with text in `error`.
 */
#include "AudioFile.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <climits>
#include <cstring>
#include <filesystem>

#include "OutputFile.h"

#if PIHOST_HAVE_SNDFILE
#include <sndfile.h>
#endif

namespace pihost {
namespace {

// Frames handled per read or write, so the buffers stay small whatever the file's length: a raw
// stereo block takes 8192 * 2 * 4 = 65536 bytes.
constexpr size_t kChunkFrames = 8192;

// Looks at the byte of the integer 1 at the lowest address, which is 1 only when the least
// significant byte comes first.
bool LittleEndianHost() {
    const uint32_t one = 1;
    unsigned char first = 0;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// OUT's extension in lower case, without its dot ("" when it has none).
std::string Extension(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a directory: "takes.d/out" has its dot at 5 and
    // its slash at 7, so it has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    std::string ext = path.substr(dot + 1);
    // The cast matters for bytes above 127: std::tolower is undefined for negative values other
    // than EOF, and char may be signed.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

const char* OutputExtensions() { return ".wav, .aiff or .aif, .flac, .ogg (Vorbis), .f32 (raw)"; }

bool IsRawPath(const std::string& path) { return Extension(path) == "f32"; }

// The file has no header, so the caller supplies the shape. `audio` is left alone when the
// arguments are bad or the file does not open; after that it is replaced, and on a later failure
// it holds the frames read so far.
bool ReadRawFile(const std::string& path, int32_t channels, int32_t rate, Audio& audio, std::string& error) {
    if (channels < 1 || channels > 2 || rate < 1) {
        error = "raw audio needs 1 or 2 channels and a rate";
        return false;
    }
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    audio = Audio();
    audio.rate = rate;
    audio.channels.assign(size_t(channels), {});
    std::vector<unsigned char> block(kChunkFrames * size_t(channels) * 4);
    size_t pending = 0;  // bytes of a partial frame at the start of `block`
    bool ok = true;
    for (;;) {
        // New bytes go behind the partial frame kept from the previous round. That remainder is
        // shorter than one frame, so there is room left in the block, and a count of 0 means end
        // of file or a read error rather than a full buffer.
        const size_t got = std::fread(block.data() + pending, 1, block.size() - pending, in);
        if (got == 0) break;
        const size_t bytes = pending + got;
        // Only whole frames are taken. With stereo a frame is 8 bytes, so 20 bytes give 2 frames
        // and leave 4 pending.
        const size_t frames = bytes / (size_t(channels) * 4);
        // Tested before the samples are appended, so the vectors do not grow past the limit.
        if (audio.Frames() + int64_t(frames) > kLargestAudioFrames) {
            error = path + ": longer than " + std::to_string(kLargestAudioFrames) + " frames";
            ok = false;
            break;
        }
        for (size_t f = 0; f < frames; ++f)
            for (size_t c = 0; c < size_t(channels); ++c) {
                unsigned char b[4];
                std::memcpy(b, block.data() + (f * size_t(channels) + c) * 4, 4);
                // The file's floats are little-endian, so a big-endian host has to swap each one
                // before its bytes are taken as a float.
                if (!LittleEndianHost()) std::reverse(b, b + 4);
                float x = 0.0f;
                std::memcpy(&x, b, 4);
                audio.channels[c].push_back(x);
            }
        pending = bytes - frames * size_t(channels) * 4;
        // When not even one whole frame has arrived, source and destination are the same address,
        // which memmove allows and memcpy does not.
        std::memmove(block.data(), block.data() + frames * size_t(channels) * 4, pending);
    }
    // fread returns 0 both at the end and on an error; ferror tells them apart. This comes before
    // the remainder check, so that a failed read is not reported as a stray tail.
    if (ok && std::ferror(in) != 0) {
        error = "cannot read " + path;
        ok = false;
    }
    if (ok && pending != 0) {
        error = path + ": " + std::to_string(pending) + " bytes after the last whole frame";
        ok = false;
    }
    std::fclose(in);
    return ok;
}

// Interleaves the channels frame by frame into little-endian floats. Frames() counts the first
// channel only, so the other channels must be at least as long.
bool WriteRawFile(const std::string& path, const Audio& audio, std::string& error) {
    OutputFile out;
    if (!out.Open(path, error)) return false;
    const size_t channels = audio.channels.size();
    std::vector<unsigned char> block;
    bool ok = true;
    for (int64_t start = 0; ok && start < audio.Frames(); start += int64_t(kChunkFrames)) {
        // The last chunk may be short: 20000 frames go out as 8192, 8192 and 3616.
        const size_t frames = size_t(std::min<int64_t>(int64_t(kChunkFrames), audio.Frames() - start));
        block.resize(frames * channels * 4);
        for (size_t f = 0; f < frames; ++f)
            for (size_t c = 0; c < channels; ++c) {
                unsigned char b[4];
                std::memcpy(b, &audio.channels[c][size_t(start) + f], 4);
                if (!LittleEndianHost()) std::reverse(b, b + 4);
                std::memcpy(block.data() + (f * channels + c) * 4, b, 4);
            }
        ok = out.Write(block.data(), block.size());
    }
    return out.Commit(error);
}

#if PIHOST_HAVE_SNDFILE

namespace {

// Integer PCM goes through libsndfile's 32-bit integer path, so that the conversion to float and
// back is exact (its float path scales reading and writing differently).
bool IntegerFormat(int32_t format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32: return true;
        default: return false;
    }
}

// 2^31, the full scale of libsndfile's 32-bit integers. A 16-bit sample of 16384 arrives as
// 1073741824, and dividing by this gives 0.5.
constexpr double kIntScale = 2147483648.0;

// Tells ToInt how many of the upper bits the file keeps. The default also covers the non-integer
// formats, for which WriteSoundFile does not call ToInt.
int SampleBits(int32_t format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return 8;
        case SF_FORMAT_PCM_16: return 16;
        case SF_FORMAT_PCM_24: return 24;
        default: return 32;
    }
}

// A float sample as libsndfile's left-justified 32-bit integer, rounded to the file's sample size
// (libsndfile drops the low bits) and clipped to full scale.
int ToInt(float x, int bits) {
    const double full = std::ldexp(1.0, bits - 1);  // the sample size's full scale
    // Rounding takes place in units of the file's own sample. At 16 bits, 0.5 becomes 16384, which
    // the last line shifts up to 1073741824.
    double q = std::nearbyint(double(x) * full);
    // std::clamp would let a NaN through, and converting one to int is undefined, so it becomes
    // silence.
    if (std::isnan(q)) q = 0.0;
    // The positive end is one step short of full scale: at 16 bits, 1.0 rounds to 32768 and is
    // clipped to 32767. Infinities are clipped here too, so the product below fits an int.
    q = std::clamp(q, -full, full - 1.0);
    return int(q * std::ldexp(1.0, 32 - bits));
}

}  // namespace

bool HaveSoundFiles() { return true; }

int32_t Wav16Format() { return SF_FORMAT_WAV | SF_FORMAT_PCM_16; }
// A name other than "24" or "float" gives 16-bit samples.
int32_t WavFormat(const std::string& samples) {
    return SF_FORMAT_WAV | (samples == "24"      ? SF_FORMAT_PCM_24
                            : samples == "float" ? SF_FORMAT_FLOAT
                                                 : SF_FORMAT_PCM_16);
}

// Asks libsndfile for the two halves of the format separately, since each is a lookup of its own.
// The first word is the major type's file extension, such as "wav"; a half the library does not
// know prints as "?".
std::string FormatText(int32_t format) {
    SF_FORMAT_INFO major{}, sub{};
    major.format = format & SF_FORMAT_TYPEMASK;
    sub.format = format & SF_FORMAT_SUBMASK;
    const bool haveMajor = sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) == 0;
    const bool haveSub = sf_command(nullptr, SFC_GET_FORMAT_INFO, &sub, sizeof sub) == 0;
    return std::string(haveMajor ? major.extension : "?") + " " + (haveSub ? sub.name : "?");
}

namespace {

// Each byte is widened before its shift, because shifting a promoted int by 24 could reach the
// sign bit. The bytes 00 10 00 00 read as 4096 in little-endian order and as 1048576 in big-endian
// order.
uint32_t Word(const unsigned char* b, bool bigEndian) {
    return bigEndian ? uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]
                     : uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
}

// A WAV file whose data chunk claims more bytes than follow it: what is missing, or empty. (A
// size of 0 or 0xFFFFFFFF is a writer's "unknown length", not a claim.)
std::string WavShortfall(const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return std::string();
    std::string shortfall;
    unsigned char head[12];
    if (std::fread(head, 1, 12, in) == 12 && (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RIFX", 4) == 0) &&
        std::memcmp(head + 8, "WAVE", 4) == 0) {
        // RIFX is the big-endian form of RIFF; the fourth letter decides how the chunk lengths are
        // read.
        const bool big = head[3] == 'X';
        std::error_code e;
        const uint64_t size = std::filesystem::file_size(path, e);
        // The chunks follow the 12-byte RIFF header. Offsets are 64-bit, so adding a 32-bit length
        // cannot wrap.
        uint64_t at = 12;
        unsigned char chunk[8];
        while (!e && at + 8 <= size && std::fseek(in, long(at), SEEK_SET) == 0 && std::fread(chunk, 1, 8, in) == 8) {
            const uint64_t length = Word(chunk + 4, big);
            if (std::memcmp(chunk, "data", 4) == 0) {
                // Cannot go below zero, because the loop condition made sure that the 8-byte chunk
                // header lies within the file.
                const uint64_t held = size - (at + 8);
                // A length of 0 needs no test of its own, since it is not greater than `held`.
                if (length > held && length != 0xFFFFFFFFu)
                    shortfall = "its header says " + std::to_string(length) + " bytes of samples, the file holds " +
                                std::to_string(held);
                break;
            }
            // Chunks are padded to an even size: one of 5 bytes moves the offset by 8 + 5 + 1 =
            // 14.
            at += 8 + length + (length & 1);
            // fseek takes a long, which has 32 bits on some systems; a larger offset would be cut
            // by the cast in the loop condition.
            if (at > uint64_t(LONG_MAX)) break;
        }
    }
    std::fclose(in);
    return shortfall;
}

}  // namespace

// Opens the file, checks its shape, then reads until libsndfile returns no more frames. `audio` is
// replaced once the file opens, even when the shape is then refused, so its contents count only
// when the result is true.
bool ReadSoundFile(const std::string& path, Audio& audio, std::string& error, std::string* shortfall) {
    if (shortfall != nullptr) shortfall->clear();
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        error = "cannot read the sound file " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    bool ok = true;
    if (info.channels < 1 || info.channels > 2) {
        error = path + " has " + std::to_string(info.channels) + " channels; 1 or 2 can be rendered";
        ok = false;
    } else if (info.frames > kLargestAudioFrames) {
        error = path + ": longer than " + std::to_string(kLargestAudioFrames) + " frames";
        ok = false;
    } else if (info.samplerate < 1) {
        error = path + " has no sample rate";
        ok = false;
    }
    audio = Audio();
    audio.rate = info.samplerate;
    audio.format = info.format;
    // At least 1, so that the buffers have a valid shape even for a file refused above; the read
    // loop is then skipped.
    const size_t channels = size_t(std::max(info.channels, 1));
    audio.channels.assign(channels, {});
    const bool integer = IntegerFormat(info.format);
    std::vector<int> ints(kChunkFrames * channels);
    std::vector<float> floats(kChunkFrames * channels);
    while (ok) {
        // The readf calls count frames, not samples, so the buffers hold kChunkFrames times the
        // channel count.
        const sf_count_t got = integer ? sf_readf_int(file, ints.data(), sf_count_t(kChunkFrames))
                                       : sf_readf_float(file, floats.data(), sf_count_t(kChunkFrames));
        if (got <= 0) break;
        // The division is done in double before narrowing to float. Samples of up to 24 bits fit a
        // float's precision exactly; 32-bit ones may be rounded.
        for (size_t f = 0; f < size_t(got); ++f)
            for (size_t c = 0; c < channels; ++c)
                audio.channels[c].push_back(integer ? float(double(ints[f * channels + c]) / kIntScale)
                                                    : floats[f * channels + c]);
    }
    // The loop ends in the same way at the end of the file and on an error, so the handle's error
    // state decides.
    if (ok && sf_error(file) != SF_ERR_NO_ERROR) {
        error = "cannot read " + path + ": " + sf_strerror(file);
        ok = false;
    }
    sf_close(file);
    const int32_t major = info.format & SF_FORMAT_TYPEMASK;
    // Only the plain and extensible WAV types are examined, and only after a successful read,
    // since WavShortfall parses the RIFF chunks itself.
    if (ok && shortfall != nullptr && (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX))
        *shortfall = WavShortfall(path);
    return ok;
}

bool WriteSoundFile(const std::string& path, const Audio& audio, int32_t format, std::string& error) {
    SF_INFO info{};
    info.samplerate = audio.rate;
    info.channels = int(audio.channels.size());
    info.format = format;
    // An impossible combination of channels, rate and format is refused before the output is
    // opened.
    if (sf_format_check(&info) == 0) {
        error = "cannot write " + std::to_string(info.channels) + " channel(s) at " + std::to_string(audio.rate) +
                " Hz as " + FormatText(format);
        return false;
    }
    // libsndfile writes through the output file, seeking back to complete its header.
    OutputFile out;
    if (!out.Open(path, error)) return false;
    // The callbacks capture nothing, so they convert to the plain function pointers libsndfile
    // expects; the OutputFile reaches them as the user pointer given to sf_open_virtual. `out`
    // must therefore outlive the handle.
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* f) -> sf_count_t { return static_cast<OutputFile*>(f)->Size(); };
    io.seek = [](sf_count_t offset, int whence, void* f) -> sf_count_t {
        return static_cast<OutputFile*>(f)->Seek(offset, whence);
    };
    io.read = [](void* data, sf_count_t count, void* f) -> sf_count_t {
        return static_cast<OutputFile*>(f)->Read(data, size_t(count));
    };
    io.write = [](const void* data, sf_count_t count, void* f) -> sf_count_t {
        // OutputFile reports success or failure, not a count, so a failed write is passed on as 0
        // bytes.
        return static_cast<OutputFile*>(f)->Write(data, size_t(count)) ? count : 0;
    };
    io.tell = [](void* f) -> sf_count_t { return static_cast<OutputFile*>(f)->Seek(0, SEEK_CUR); };
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &out);
    if (file == nullptr) {
        error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    const bool integer = IntegerFormat(format);
    const int bits = SampleBits(format);
    const size_t channels = audio.channels.size();
    std::vector<int> ints(kChunkFrames * channels);
    std::vector<float> floats(kChunkFrames * channels);
    bool ok = true;
    for (int64_t start = 0; ok && start < audio.Frames(); start += int64_t(kChunkFrames)) {
        const size_t frames = size_t(std::min<int64_t>(int64_t(kChunkFrames), audio.Frames() - start));
        for (size_t f = 0; f < frames; ++f)
            for (size_t c = 0; c < channels; ++c) {
                const float x = audio.channels[c][size_t(start) + f];
                if (integer) {
                    ints[f * channels + c] = ToInt(x, bits);
                } else {
                    floats[f * channels + c] = x;
                }
            }
        const sf_count_t written = integer ? sf_writef_int(file, ints.data(), sf_count_t(frames))
                                           : sf_writef_float(file, floats.data(), sf_count_t(frames));
        // A short count ends the loop; the remaining chunks are not tried.
        ok = written == sf_count_t(frames);
    }
    // Fetched before sf_close, which destroys the handle that holds the message.
    const std::string libraryError = ok ? std::string() : sf_strerror(file);
    // sf_close comes first in the expression so that it runs after a failed write too. It also
    // completes the header through the callbacks, so it has to succeed before Commit.
    ok = sf_close(file) == 0 && ok;
    if (!ok) {
        // The writer's own reason (a full disk) before libsndfile's.
        error = "cannot write " + path + ": " + (out.failure().empty() ? libraryError : out.failure());
        out.Discard();
        return false;
    }
    return out.Commit(error);
}

// Works in three steps: raw names are settled first, then the extension picks the major type, then
// the bit depth or the input's samples pick the subtype. `kind` is reset at the start, so nothing
// carries over from an earlier call.
bool OutputKindFor(const std::string& path, const std::string& bitDepth, int32_t inputFormat, OutputKind& kind,
                   std::string& error) {
    kind = OutputKind();
    const std::string ext = Extension(path);
    if (ext == "f32") {
        kind.raw = true;
        if (!bitDepth.empty() && bitDepth != "32f") {
            error = "a raw file (.f32) holds 32-bit float samples; --bit-depth " + bitDepth + " cannot be written";
            return false;
        }
        return true;
    }
    int32_t major = 0;
    if (ext == "wav")
        major = SF_FORMAT_WAV;
    else if (ext == "aiff" || ext == "aif")
        major = SF_FORMAT_AIFF;
    else if (ext == "flac")
        major = SF_FORMAT_FLAC;
    else if (ext == "ogg")
        major = SF_FORMAT_OGG;
    else if (ext.empty()) {
        // A name without an extension (a device, a FIFO, "out"): IN's format.
        major = inputFormat & SF_FORMAT_TYPEMASK;
        // An input format of 0 stands for raw samples, so the output is raw as well.
        if (major == 0) {
            kind.raw = true;
            return true;
        }
        // The input's format is taken over whole, with its subtype and any other bits. An Ogg
        // input goes on to the Vorbis branch below instead, and a given bit depth goes on to
        // replace the subtype.
        if (bitDepth.empty() && major != SF_FORMAT_OGG) {
            kind.format = inputFormat;
            return true;
        }
    }
    // Reached by an extension that matches none of the names above, such as "mp3".
    if (major == 0) {
        error = "cannot tell the format of " + path + " from its extension: name it " + OutputExtensions() +
                " (a name without an extension gets IN's format)";
        return false;
    }
    if (major == SF_FORMAT_OGG) {
        if (!bitDepth.empty()) {
            error = "Vorbis (.ogg) has no bit depth; give no --bit-depth for " + path;
            return false;
        }
        kind.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        return true;
    }
    int32_t sub = 0;
    if (bitDepth == "16")
        sub = SF_FORMAT_PCM_16;
    else if (bitDepth == "24")
        sub = SF_FORMAT_PCM_24;
    else if (bitDepth == "32f")
        sub = SF_FORMAT_FLOAT;
    else if (!bitDepth.empty()) {
        error = "--bit-depth needs 16, 24 or 32f";
        return false;
    }
    if (sub == SF_FORMAT_FLOAT && major == SF_FORMAT_FLAC) {
        error = "FLAC holds 16- or 24-bit samples; --bit-depth 32f cannot be written to " + path;
        return false;
    }
    if (sub == 0) {
        // IN's samples where OUT's format holds them, else 24-bit.
        switch (inputFormat == 0 ? SF_FORMAT_FLOAT : inputFormat & SF_FORMAT_SUBMASK) {
            case SF_FORMAT_PCM_S8:
            case SF_FORMAT_PCM_U8:
            // 8-bit samples are widened to 16 bits, which holds them without loss.
            case SF_FORMAT_PCM_16: sub = SF_FORMAT_PCM_16; break;
            case SF_FORMAT_PCM_32: sub = major == SF_FORMAT_FLAC ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_32; break;
            case SF_FORMAT_FLOAT:
            // Doubles are written as float, because Audio holds no more precision than that.
            case SF_FORMAT_DOUBLE: sub = major == SF_FORMAT_FLAC ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT; break;
            // Compressed subtypes have no sample size to carry over: a Vorbis input written to
            // "out.wav" becomes 24-bit PCM.
            default: sub = SF_FORMAT_PCM_24;
        }
    }
    kind.format = major | sub;
    return true;
}

#else

bool HaveSoundFiles() { return false; }
// 0 is the value Audio::format uses for raw samples, the one kind this build handles.
int32_t Wav16Format() { return 0; }
int32_t WavFormat(const std::string&) { return 0; }
std::string FormatText(int32_t) { return "raw"; }

// Here a name without an extension means raw whatever the input was, and the bit depth is checked
// for it just as for ".f32".
bool OutputKindFor(const std::string& path, const std::string& bitDepth, int32_t, OutputKind& kind,
                   std::string& error) {
    kind = OutputKind();
    const std::string ext = Extension(path);
    if (ext != "f32" && !ext.empty()) {
        error = "this build of pihost writes no sound files (" + path + "); name a raw file OUT.f32";
        return false;
    }
    if (!bitDepth.empty() && bitDepth != "32f") {
        error = "a raw file (.f32) holds 32-bit float samples; --bit-depth " + bitDepth + " cannot be written";
        return false;
    }
    kind.raw = true;
    return true;
}

// Fails without touching the audio or the shortfall text; the message points to the ways that
// still work.
bool ReadSoundFile(const std::string& path, Audio&, std::string& error, std::string*) {
    error = "this build of pihost reads no sound files (" + path +
            "); give raw samples to render-raw, or use pihost render --wine from the native build";
    return false;
}

bool WriteSoundFile(const std::string& path, const Audio&, int32_t, std::string& error) {
    error = "this build of pihost writes no sound files (" + path + ")";
    return false;
}

#endif

}  // namespace pihost
