// The bridge's control classes and the control catalogue, on the in-process probe effect.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "WrapperFixture.h"
#include "bridge/BridgeControls.h"
#include "bridge/ControlCatalogue.h"

namespace {

using bridgetest::WrapperTest;

const SUnitPrefix* const kFirst = &kUnitPrefixes[kUnitPrefixOne];
const SUnitPrefix* const kLast = &kUnitPrefixes[kUnitPrefixCount - 1];

std::string Text(CPluginControl& control, double value, int32_t length = 31) {
    auto& continuous = dynamic_cast<CPluginControl_Continuous&>(control);
    char text[64] = {};
    control.ValueToText(text, length, continuous.ContinuousToValue(value));
    return text;
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Knowledge that learns on instances of its own of the probe configured so; opened counts them.
std::shared_ptr<bridge::CEffectKnowledge> ScratchKnowledge(const probe::Config& config, int* opened = nullptr) {
    return std::make_shared<bridge::CEffectKnowledge>("probe", [config, opened] {
        if (opened != nullptr) ++*opened;
        probe::SetNextConfig(config);
        auto scratch = std::make_unique<CPluginWrapper>(nullptr);
        scratch->LoadEntry(&probe::Entry);
        return std::unique_ptr<CPluginWrapperInterface>(std::move(scratch));
    });
}

// A probe whose parameters show "v<value to 3 places>": a word, so learned texts show unchanged.
probe::Config Tagged(int32_t params = 4) {
    probe::Config config;
    config.numParams = params;
    config.displayFor = [](int32_t, float v) { return Format("v%.3f", v); };
    return config;
}

TEST_F(WrapperTest, SteppedControlShowsTheTextOfTheNearestStep) {
    Load(Tagged());
    wrapper->SetParameter(1, 0.3f);
    CQELPluginControl_Learn control(3, "x", 0, 1, 0.5, 1, 1, kFirst, kLast);
    EXPECT_EQ(control.GetStepCount(), 3);
    control.LearnDisplayTexts(*wrapper);
    EXPECT_STREQ(control.Text(0), "v0.000");
    EXPECT_STREQ(control.Text(1), "v0.500");
    EXPECT_STREQ(control.Text(2), "v1.000");
    EXPECT_EQ(Text(control, 0.74), "v0.500");
    EXPECT_EQ(Text(control, 0.76), "v1.000");
    EXPECT_EQ(Text(control, 0.0), "v0.000");
    EXPECT_EQ(Text(control, 0.76, 3), "v1.");
    // The sweep leaves the parameter as it found it.
    EXPECT_FLOAT_EQ(wrapper->GetParameter(1), 0.3f);
}

TEST_F(WrapperTest, LearnControlShowsTheTextNearestBelow) {
    Load(Tagged());
    CPluginControl_VST_Learn control(2, "x", 0, 1, 0.01, 0, 1, kFirst, kLast);
    EXPECT_EQ(control.GetStepCount(), 101);
    control.LearnDisplayTexts(*wrapper);
    EXPECT_EQ(Text(control, 0.999), "v0.990");
    EXPECT_EQ(Text(control, 1.0), "v1.000");
    EXPECT_EQ(Text(control, 0.005), "v0.000");
}

// What the learn control shows of a learned text: a plain number reformatted with its precision
// and the effect's label; anything else as it was learned.
TEST_F(WrapperTest, LearnControlReformatsPlainNumbersOnly) {
    struct Case {
        const char* display;  // printf format of the value x 10
        const char* label;
        const char* shown;    // at 0.5
    } cases[] = {
        {"%.4f", "dB", "5.00 dB"},
        {"  %.1f", "", "5.00"},
        {"%.1f Hz", "Hz", "5.0 Hz"},
        {"Big %.0f", "", "Big 5"},
    };
    for (const Case& c : cases) {
        probe::Config config;
        config.paramLabels = {c.label};
        const std::string format = c.display;
        config.displayFor = [format](int32_t, float v) { return Format(format.c_str(), double(v) * 10); };
        Load(config);
        CPluginControl_VST_Learn control(2, "x", 0, 1, 0.01, 0, 1, kFirst, kLast);
        control.SetPrecision(2);
        control.LearnDisplayTexts(*wrapper);
        EXPECT_EQ(Text(control, 0.5), c.shown) << c.display;
        EXPECT_EQ(control.GetUnits(), c.label);
        Restart();
    }
}

TEST_F(WrapperTest, LearningALockedParameterKeepsItsValue) {
    Load(Tagged());
    wrapper->SetParameter(0, 0.25f);
    wrapper->LockParameter(0);
    CQELPluginControl_Learn control(2, "x", 0, 1, 0.05, 0, 1, kFirst, kLast);
    control.LearnDisplayTexts(*wrapper);
    for (int32_t k = 0; k < control.GetStepCount(); ++k) EXPECT_STREQ(control.Text(k), "v0.250") << k;
}

// More steps than the table holds: learning and showing stay inside the 256 texts.
TEST_F(WrapperTest, StepsBeyondTheTableAreCutToIt) {
    probe::Effect& effect = Load(Tagged());
    CQELPluginControl_Learn control(2, "x", 0, 1, 0.001, 0, 1, kFirst, kLast);
    EXPECT_EQ(control.GetStepCount(), CLearnedTextControl::kMaxTexts);
    control.LearnDisplayTexts(*wrapper);
    EXPECT_EQ(effect.DispatcherCalls(effGetParamDisplay).size(), size_t(CLearnedTextControl::kMaxTexts));
    EXPECT_EQ(Text(control, 1.0), "v1.000");
}

TEST(BridgeControls, LinearControlShowsItsDisplayRange) {
    CPluginControl_VST_linear hz(2, "x", 20, 20000, 0.01, 0.5, 1, "Hz", kFirst, kLast);
    hz.SetPrecision(2);
    EXPECT_EQ(hz.GetStepCount(), 100);
    EXPECT_EQ(hz.ParameterIndex(), 0);
    EXPECT_EQ(Text(hz, 0.5), "10.01 kHz");
    EXPECT_EQ(hz.GetControlValue(), hz.ContinuousToValue(0.5));
    // An empty display range shows the parameter's own range.
    CPluginControl_VST_linear flat(5, "x", 5, 5, 0.01, 0, 1, "", kFirst, kLast);
    flat.SetPrecision(2);
    EXPECT_EQ(flat.DisplayMinimum(), 0.0);
    EXPECT_EQ(flat.DisplayMaximum(), 1.0);
    EXPECT_EQ(Text(flat, 0.25), "0.25");
    EXPECT_EQ(flat.GetUnits(), "");
}

// ---- The catalogue -------------------------------------------------------------------------------

TEST(ControlCatalogue, ParameterNamesAndSpecs) {
    EXPECT_EQ(bridge::ParameterControlName(0, "Process"), "0: Process\nProce\nPro\n");
    EXPECT_EQ(bridge::ParameterControlName(11, "Abcd"), "11: Abcd\nAbcd\nAbc\n");
    EXPECT_EQ(bridge::ParameterControlName(3, " "), "3:  \n \n \n");
    EXPECT_EQ(bridge::ControlSpecFor(0).kind, bridge::ControlSpec::kStepped);
    EXPECT_EQ(bridge::ControlSpecFor(6).step, 1.0 / 60);
    // Outside the table: the all-zero record.
    for (int32_t parameter : {-1, 1, 1023, 1024, 5000}) {
        const bridge::ControlSpec& spec = bridge::ControlSpecFor(parameter);
        EXPECT_EQ(spec.kind, 0) << parameter;
        EXPECT_EQ(spec.maximum, 0.0) << parameter;
        EXPECT_EQ(spec.step, 0.0) << parameter;
    }
}

// The automatic choice, by how the effect displays its parameter.
TEST_F(WrapperTest, AutomaticChoiceFollowsTheEffectsDisplay) {
    const bridge::ControlSpec automatic{1, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* what;
        std::function<std::string(int32_t, float)> display;
        const char* label;
        const char* shownAtQuarter;
    } cases[] = {
        {"linear", [](int32_t, float v) { return Format("%.3f", 20 + double(v) * 19980); }, "Hz", "5.02 kHz"},
        {"learned", [](int32_t, float v) { return Format("%.2f", double(v) * double(v)); }, "x", "0.06 x"},
        {"switch", [](int32_t, float v) { return std::string(v >= 0.5f ? "Up" : "Down"); }, "", "Down"},
        {"words", [](int32_t, float v) { return std::string(v >= 0.49f ? "B" : "A"); }, "", "A"},
    };
    for (const Case& c : cases) {
        probe::Config config;
        config.paramNames = {"Freq"};
        config.paramLabels = {c.label};
        config.displayFor = c.display;
        probe::Effect& effect = Load(config);
        wrapper->SetParameter(0, 0.75f);
        effect.ClearCalls();
        std::unique_ptr<CPluginControl> control(
            bridge::NewParameterControl(*wrapper, ScratchKnowledge(config), 0, automatic));
        char name[64];
        control->GetName(name, 31, 0);
        EXPECT_STREQ(name, "0: Freq") << c.what;
        EXPECT_EQ(control->GetID(), 2u);
        char text[64] = {};
        if (std::string(c.what) == "switch") {
            auto* onOff = dynamic_cast<CPluginControl_OnOff*>(control.get());
            ASSERT_NE(onOff, nullptr);
            EXPECT_EQ(onOff->GetOnText(), "Up");
            EXPECT_EQ(onOff->GetOffText(), "Down");
            EXPECT_EQ(onOff->GetIndex(), 1);  // 0.75 + 0.5 truncated
            control->ValueToText(text, 31, onOff->IndexToValue(0));
        } else {
            auto* continuous = dynamic_cast<CPluginControl_Continuous*>(control.get());
            ASSERT_NE(continuous, nullptr) << c.what;
            const bool linear = std::string(c.what) == "linear";
            EXPECT_EQ(dynamic_cast<CPluginControl_VST_linear*>(control.get()) != nullptr, linear) << c.what;
            EXPECT_EQ(dynamic_cast<CPluginControl_VST_Learn*>(control.get()) != nullptr, !linear) << c.what;
            EXPECT_EQ(control->GetControlValue(), continuous->ContinuousToValue(0.75)) << c.what;
            control->ValueToText(text, 31, continuous->ContinuousToValue(0.25));
        }
        EXPECT_STREQ(text, c.shownAtQuarter) << c.what;
        // Choosing and learning happened on another instance: this one was only read.
        EXPECT_EQ(effect.CountCalls(probe::CallKind::SetParameter), 0u) << c.what;
        EXPECT_FLOAT_EQ(effect.Value(0, 0), 0.75f) << c.what;
        Restart();
    }
}

// A linear display with the default probe texts ("%.3f" of the value): the display range is the
// parameter's own, and the label becomes the units.
TEST_F(WrapperTest, AutomaticLinearTakesTheDisplayRangeAndLabel) {
    probe::Config config;
    config.paramLabels = {"%"};
    Load(config);
    std::unique_ptr<CPluginControl> control(
        bridge::NewParameterControl(*wrapper, ScratchKnowledge(config), 0, {7, 0, 0, 0, 0, 0, 0}));
    auto* linear = dynamic_cast<CPluginControl_VST_linear*>(control.get());
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(linear->DisplayMinimum(), 0.0);
    EXPECT_EQ(linear->DisplayMaximum(), 1.0);
    EXPECT_EQ(linear->GetUnits(), "%");
    EXPECT_EQ(linear->GetPrecision(), 2);
    EXPECT_EQ(linear->GetStepCount(), 100);
}

// What needs a parameter set is learned once, on a scratch instance opened when a text is first
// shown, and shared: a second control of the same parameter learns nothing again, and the
// instance the controls were made for is never set. The scratch instance closes with its last
// user; what it taught stays.
TEST_F(WrapperTest, TextsAreLearnedOnceOnAScratchInstance) {
    const probe::Config config = Tagged();
    probe::Effect& effect = Load(config);
    int opened = 0;
    const auto knowledge = ScratchKnowledge(config, &opened);
    knowledge->AddUser();
    const bridge::ControlSpec stepped{2, 0, 1, 0.5, 1, 0, 1};
    std::unique_ptr<CPluginControl> first(bridge::NewParameterControl(*wrapper, knowledge, 1, stepped));
    std::unique_ptr<CPluginControl> second(bridge::NewParameterControl(*wrapper, knowledge, 1, stepped));
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(Text(*first, 0.76), "v1.000");
    ASSERT_EQ(opened, 1);
    probe::Effect* scratch = probe::Last();
    ASSERT_NE(scratch, &effect);
    EXPECT_EQ(scratch->CountCalls(probe::CallKind::SetParameter), 3u);
    EXPECT_EQ(Text(*second, 0.4), "v0.500");
    EXPECT_EQ(scratch->CountCalls(probe::CallKind::SetParameter), 3u);
    EXPECT_EQ(effect.CountCalls(probe::CallKind::SetParameter), 0u);

    knowledge->RemoveUser();
    EXPECT_FALSE(knowledge->ScratchOpen());
    EXPECT_TRUE(scratch->Closed());
    std::unique_ptr<CPluginControl> third(bridge::NewParameterControl(*wrapper, knowledge, 1, stepped));
    EXPECT_EQ(Text(*third, 0.0), "v0.000");
    EXPECT_EQ(opened, 1);
}

// An effect that cannot be opened a second time: nothing is learned (the process's own instance
// is not set instead), the automatic choice is a plain linear control, the learned texts stay
// "0", and the opening is not tried again.
TEST_F(WrapperTest, WithoutAScratchInstanceNothingIsSet) {
    probe::Config config = Tagged();
    probe::Effect& effect = Load(config);
    int opened = 0;
    auto knowledge = std::make_shared<bridge::CEffectKnowledge>("none", [&opened] {
        ++opened;
        return std::unique_ptr<CPluginWrapperInterface>(std::make_unique<CPluginWrapper>(nullptr));
    });
    std::unique_ptr<CPluginControl> automatic(bridge::NewParameterControl(*wrapper, knowledge, 0, {1, 0, 0, 0, 0, 0, 0}));
    EXPECT_NE(dynamic_cast<CPluginControl_VST_linear*>(automatic.get()), nullptr);
    std::unique_ptr<CPluginControl> stepped(bridge::NewParameterControl(*wrapper, knowledge, 1, {2, 0, 1, 0.5, 1, 0, 1}));
    EXPECT_EQ(Text(*stepped, 1.0), "0");
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(effect.CountCalls(probe::CallKind::SetParameter), 0u);
}

}  // namespace
