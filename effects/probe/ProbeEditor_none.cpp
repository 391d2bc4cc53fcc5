// No X11 editor in the Windows build.
#include "ProbeEditor.h"

namespace probe {

struct X11Editor::SState {};

X11Editor::X11Editor() = default;
X11Editor::~X11Editor() = default;
std::string X11Editor::Open(void*, const ERect&) { return "this build has no X11 editor"; }
bool X11Editor::Idle() { return false; }
bool X11Editor::Close() { return false; }
bool X11Editor::IsOpen() const { return false; }
uint64_t X11Editor::Window() const { return 0; }

}  // namespace probe
