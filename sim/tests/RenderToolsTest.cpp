// pihost render's own readings and texts: the automation curves it takes, the kind of file OUT's
// extension names, and the progress bar's time left.
#include <gtest/gtest.h>

#include <string>

#include "Controls.h"
#include "Render.h"

namespace {

// Flattens a parsed curve into one line of text, so a single comparison per case covers the
// control, times, values and their kind, or the reason for a refusal.
TEST(RenderToolsTest, ReadsAutomationCurves) {
    struct Case {
        const char* text;
        const char* read;  // "control: time=position|text ...", or the error's reason
    };
    // Equal times pass (1 then 1), a falling one (1 then 0.5) does not. The first colon after a
    // time ends it, so 0:1:1 is time 0 with the text 1:1. A trailing comma leaves an empty point,
    // which is refused rather than skipped.
    const Case cases[] = {
        {"2=0:0,5:1", "2: 0=0 5=1"},
        {"2: Ratio=0:1:1,2.5:8:1", "2: Ratio: 0='1:1' 2.5='8:1'"},  // a text may hold colons
        {"Mix=1:0.25,1:0.75", "Mix: 1=0.25 1=0.75"},                // a jump: two points at one time
        {"Gain=0:1.5", "Gain: 0='1.5'"},                            // beyond 0..1: a value text
        {"Gain=0:-3 dB", "Gain: 0='-3 dB'"},
        {"=0:1", "no CONTROL="},
        {"2", "no CONTROL="},
        {"2=", "'' is no TIME:VALUE"},
        {"2=0:1,", "'' is no TIME:VALUE"},
        {"2=0:", "'0:' is no TIME:VALUE"},
        {"2=soon:1", "'soon' is no time"},
        {"2=-1:1", "'-1' is no time"},
        {"2=1:1,0.5:0", "the times must rise"},
    };
    for (const Case& c : cases) {
        pihost::AutomationCurve curve;
        std::string error;
        std::string read;
        if (pihost::ParseAutomationCurve(c.text, curve, error)) {
            read = curve.control + ":";
            for (const pihost::AutomationPoint& p : curve.points) {
                char time[32];
                std::snprintf(time, sizeof time, "%g", p.time);
                char position[32];
                std::snprintf(position, sizeof position, "%g", p.position);
                // Quotes mark a value kept as text, so the result shows how the parser took it:
                // 0.25 stays bare, 1.5 becomes '1.5'.
                read += std::string(" ") + time + "=" + (p.normalised ? std::string(position) : "'" + p.text + "'");
            }
        } else {
            read = error;
        }
        EXPECT_NE(read.find(c.read), std::string::npos) << c.text << " read as: " << read;
    }
}

// Positions 0..1 map onto the whole int32 range with both ends exact. Dividing by steps - 1 puts
// the last step on 1: three steps lie at 0, 0.5 and 1. One step would divide by zero, so the
// counts start at two.
TEST(RenderToolsTest, PositionsSpanTheControlRange) {
    EXPECT_EQ(pihost::PositionValue(0.0), INT32_MIN);
    EXPECT_EQ(pihost::PositionValue(1.0), INT32_MAX);
    // The positions of a control's steps are the values the host's editor sets them to.
    for (int32_t steps : {2, 3, 7, 61})
        for (int32_t k = 0; k < steps; ++k)
            EXPECT_EQ(pihost::PositionValue(double(k) / double(steps - 1)), pihost::StepValue(k, steps))
                << k << "/" << steps;
    // Positions outside 0..1 stop at the nearer end instead of overflowing the result.
    EXPECT_EQ(pihost::PositionValue(-1.0), INT32_MIN);
    EXPECT_EQ(pihost::PositionValue(2.0), INT32_MAX);
}

TEST(RenderToolsTest, OutputKindFollowsTheExtension) {
    pihost::OutputKind kind;
    std::string error;
    EXPECT_TRUE(pihost::OutputKindFor("dir.v2/out.F32", "", 0, kind, error)) << error;
    EXPECT_TRUE(kind.raw);
    // The extension is the file name's (a dot in a folder name is none); without one OUT gets
    // IN's format, raw for a raw IN.
    EXPECT_TRUE(pihost::OutputKindFor("dir.wav/out", "", 0, kind, error)) << error;
    EXPECT_TRUE(kind.raw);
    // Raw output takes no sample depth, so asking for 16 bits with f32 is refused.
    EXPECT_FALSE(pihost::OutputKindFor("out.f32", "16", 0, kind, error));
    // Without sound file support a wav name is refused with a reason, and the cases below, which
    // need real formats, cannot run.
    if (!pihost::HaveSoundFiles()) {
        EXPECT_FALSE(pihost::OutputKindFor("out.wav", "", 0, kind, error));
        EXPECT_NE(error.find("writes no sound files"), std::string::npos) << error;
        return;
    }
    // IN's samples where OUT's format holds them, else 24-bit.
    const int32_t float32 = pihost::WavFormat("float"), pcm24 = pihost::WavFormat("24"), pcm16 = pihost::Wav16Format();
    struct Case {
        const char* path;
        const char* depth;
        int32_t input;
        const char* format;
    };
    // A depth that is given wins over IN's: 16 turns a float IN into a 16-bit aiff. With none
    // given, FLAC, which has no float samples, falls back to 24 bits, and a raw IN (input 0)
    // becomes a float wav.
    const Case cases[] = {
        {"a.wav", "", pcm16, "wav Signed 16 bit PCM"},  {"a.wav", "", float32, "wav 32 bit float"},
        {"a.wav", "", 0, "wav 32 bit float"},           {"a.flac", "", float32, "flac Signed 24 bit PCM"},
        {"a.aif", "", pcm24, "aiff Signed 24 bit PCM"}, {"a.aiff", "16", float32, "aiff Signed 16 bit PCM"},
        {"a.wav", "32f", pcm16, "wav 32 bit float"},    {"a.ogg", "", pcm16, "oga Vorbis"},
    };
    EXPECT_FALSE(pihost::OutputKindFor("dir.v2/out.mp3", "", pcm16, kind, error));
    EXPECT_NE(error.find("cannot tell the format of dir.v2/out.mp3 from its extension"), std::string::npos) << error;
    // Names without an extension give a wav in IN's format; the .flac here belongs to the folder.
    // A depth still applies, as 16 does over the float IN.
    const Case inputs[] = {{"/dev/null", "", pcm24, "wav Signed 24 bit PCM"},
                           {"dir.flac/fifo", "16", float32, "wav Signed 16 bit PCM"}};
    for (const Case& c : inputs) {
        ASSERT_TRUE(pihost::OutputKindFor(c.path, c.depth, c.input, kind, error)) << c.path << ": " << error;
        EXPECT_EQ(pihost::FormatText(kind.format), c.format) << c.path << " " << c.depth;
    }
    for (const Case& c : cases) {
        ASSERT_TRUE(pihost::OutputKindFor(c.path, c.depth, c.input, kind, error)) << c.path << ": " << error;
        EXPECT_FALSE(kind.raw);
        EXPECT_EQ(pihost::FormatText(kind.format), c.format) << c.path << " " << c.depth;
    }
}

// The time left assumes the pace so far: 25 of 100 after 2 s leaves 2 * 75 / 25 = 6 s. The bar has
// 40 cells, so 25% fills 10.
TEST(RenderToolsTest, ProgressTellsTheTimeLeft) {
    struct Case {
        int64_t done, total;
        double elapsed;
        const char* shown;
    };
    // No time is shown at 0 done, where there is no pace to go by, nor at the end. 150 of 100 is
    // held at 100%, and a total of 0 or below shows 0% instead of being divided by.
    const Case cases[] = {
        {0, 100, 2.0, "[                                        ]   0%              "},
        {25, 100, 2.0, "[##########                              ]  25%  6 s left   "},
        {50, 100, 65.0, "[####################                    ]  50%  1:05 left"},
        {100, 100, 9.0, "[########################################] 100%              "},
        {150, 100, 9.0, "[########################################] 100%              "},
        {5, 0, 1.0, "[                                        ]   0%              "},
        {5, -1, 1.0, "[                                        ]   0%              "},
    };
    for (const Case& c : cases) EXPECT_EQ(pihost::ProgressLine(c.done, c.total, c.elapsed), c.shown);
}

}  // namespace
