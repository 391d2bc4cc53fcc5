// Audio for the command-line host: planar float samples, read from and written to sound files
// (with libsndfile, where the build has it) and to raw files of interleaved 32-bit float
// little-endian samples (always).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pihost {

struct Audio {
    int32_t rate = 0;
    int32_t format = 0;  // the sound file's format (libsndfile's major type and subtype); 0 for raw
    std::vector<std::vector<float>> channels;

    int64_t Frames() const { return channels.empty() ? 0 : int64_t(channels[0].size()); }
};

// Longer input is refused: 2^30 frames, or 2^25 (12 minutes at 44.1 kHz) in a 32-bit program,
// whose address space holds the input and the output of a render.
constexpr int64_t kLargestAudioFrames = int64_t(1) << (sizeof(void*) >= 8 ? 30 : 25);

// True when this build reads and writes sound files.
bool HaveSoundFiles();

// A sound file: 1 or 2 channels, any rate; integer PCM is converted exactly (a 16- or 24-bit
// sample written back from its float value is the sample read). False and the reason otherwise.
// A WAV file cut short (its data chunk claims more than the file holds) is read as far as it
// goes; `shortfall`, when given, then tells what is missing (else it is emptied).
bool ReadSoundFile(const std::string& path, Audio& audio, std::string& error, std::string* shortfall = nullptr);
// Writes `audio` in `format` (a file of the same kind as the one read), replacing `path` only
// when the whole file has been written. Samples beyond full scale are clipped for integer formats.
bool WriteSoundFile(const std::string& path, const Audio& audio, int32_t format, std::string& error);
// The format as text ("WAV 16-bit PCM").
std::string FormatText(int32_t format);
// The format of a WAV file with 16-bit samples, and with the samples of "16", "24" or "float".
int32_t Wav16Format();
int32_t WavFormat(const std::string& samples);

// The file a render writes, by OUT's extension (letter case aside): a sound file's format, or raw.
struct OutputKind {
    bool raw = false;    // ".f32": interleaved 32-bit float little-endian samples
    int32_t format = 0;  // else the sound file's format
};
// The extensions OUT may have, as a usage error lists them.
const char* OutputExtensions();
// Whether `path` names a raw file (".f32").
bool IsRawPath(const std::string& path);
// OUT's kind from its extension and --bit-depth ("16", "24", "32f"; empty: `inputFormat`'s
// samples where OUT's format holds them, else 24-bit; raw input counts as float). Vorbis has no
// bit depth, and raw files are 32f only. A name without an extension (a device, a FIFO) gets
// `inputFormat`'s format (0: raw). False with the reason (a usage error).
bool OutputKindFor(const std::string& path, const std::string& bitDepth, int32_t inputFormat, OutputKind& kind,
                   std::string& error);

bool ReadRawFile(const std::string& path, int32_t channels, int32_t rate, Audio& audio, std::string& error);
bool WriteRawFile(const std::string& path, const Audio& audio, std::string& error);

}  // namespace pihost
