// Where the effect's parameters sit among the controls of a bridge process. Control 1 is the
// master bypass, which stays with the bridge and never reaches the effect; parameter p (counted
// from 0, as the effect counts them) is control p + 2. A bridge control's ID is its index.
//
// Needs nothing but these constants, so the tools and the command-line host may include it.
#pragma once

#include <cstdint>

namespace bridge {

constexpr int32_t kMasterBypassControl = 1;
constexpr int32_t kFirstParameterControl = 2;

constexpr int32_t ControlIndexOfParameter(int32_t parameter) { return parameter + kFirstParameterControl; }
constexpr int32_t ParameterOfControl(int32_t control) { return control - kFirstParameterControl; }

}  // namespace bridge
