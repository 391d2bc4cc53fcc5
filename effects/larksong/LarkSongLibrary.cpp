// The core lib "QEL larkSong.dll": larkSong with its whole bank saved as one program chunk.
// Exported as "VSTPluginMain" and, on Windows, also as "main" (the .def file).
#include "LarkSong.h"
#include "common/EffectExport.h"

extern "C" EFFECT_EXPORT AEffect* VSTCALL VSTPluginMain(audioMasterCallback host);

AEffect* VSTCALL VSTPluginMain(audioMasterCallback host) {
    return larksong::Create(host, larksong::StateLayout::ProgramChunk);
}
