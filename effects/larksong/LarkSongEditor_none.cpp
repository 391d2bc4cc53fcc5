// Systems without a window system of ours: larkSong has no editor there.
#include "LarkSongEditor.h"

namespace larksong {

std::unique_ptr<IEditor> CreateEditor(const SEditorLink&) { return nullptr; }

}  // namespace larksong
