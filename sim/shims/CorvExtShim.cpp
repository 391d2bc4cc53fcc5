// The stand-in extension library: every export forwards to the stand-in host. The Windows
// ordinals come from the .def file; natively the C names are the exports.
#include "Extension.h"
#include "simhost/SimHost.h"

extern "C" {

HOST_EXPORT Handle EXTCALL CorvNewHandle(int32_t size) { return sim_CorvNewHandle(size); }
HOST_EXPORT void EXTCALL CorvHLock(Handle h) { sim_CorvHLock(h); }
HOST_EXPORT void EXTCALL CorvHUnlock(Handle h) { sim_CorvHUnlock(h); }
HOST_EXPORT void EXTCALL CorvDisposeHandle(Handle h) { sim_CorvDisposeHandle(h); }
HOST_EXPORT void EXTCALL CorvPrepareHandle(Handle h) { sim_CorvPrepareHandle(h); }
HOST_EXPORT int32_t EXTCALL CorvGetHandleSize(Handle h) { return sim_CorvGetHandleSize(h); }

HOST_EXPORT void EXTCALL CorvCToPStr(char* text) { sim_CorvCToPStr(text); }
HOST_EXPORT void EXTCALL CorvPToCStr(unsigned char* text) { sim_CorvPToCStr(text); }

HOST_EXPORT OSErr EXTCALL CorvMakeFileSpec(const unsigned char* path, SHostFileSpec* spec) {
    return sim_CorvMakeFileSpec(path, spec);
}

HOST_EXPORT ResFileRef EXTCALL CorvOpenResFileReadOnly(const SHostFileSpec* spec) {
    return sim_CorvOpenResFileReadOnly(spec);
}
HOST_EXPORT ResFileRef EXTCALL CorvCurResFile() { return sim_CorvCurResFile(); }
HOST_EXPORT void EXTCALL CorvUseResFile(ResFileRef file) { sim_CorvUseResFile(file); }
HOST_EXPORT void EXTCALL CorvCloseResFile(ResFileRef file) { sim_CorvCloseResFile(file); }

HOST_EXPORT Handle EXTCALL CorvGet1NamedResource(ResType type, const unsigned char* name) {
    return sim_CorvGet1NamedResource(type, name);
}
HOST_EXPORT int16_t EXTCALL CorvCount1Resources(ResType type) { return sim_CorvCount1Resources(type); }
HOST_EXPORT Handle EXTCALL CorvGet1IndResource(ResType type, int16_t index) {
    return sim_CorvGet1IndResource(type, index);
}
HOST_EXPORT void EXTCALL CorvGetResInfo(Handle resource, int16_t* id, ResType* type, unsigned char* name) {
    sim_CorvGetResInfo(resource, id, type, name);
}
HOST_EXPORT void EXTCALL CorvLoadResource(Handle resource) { sim_CorvLoadResource(resource); }
HOST_EXPORT void EXTCALL CorvReleaseResource(Handle resource) { sim_CorvReleaseResource(resource); }

HOST_EXPORT OSErr EXTCALL CorvOpenModuleResFile(const char* path, ResourceFlipProcPtr flip) {
    return sim_CorvOpenModuleResFile(path, flip);
}
HOST_EXPORT OSErr EXTCALL CorvCloseModuleResFile(const char* path) { return sim_CorvCloseModuleResFile(path); }

HOST_EXPORT void EXTCALL CorvYieldEvents() { sim_CorvYieldEvents(); }
HOST_EXPORT uint32_t EXTCALL CorvTickCount() { return sim_CorvTickCount(); }
HOST_EXPORT void* EXTCALL CorvNativeWindow(GrafPtr port) { return sim_CorvNativeWindow(port); }

}  // extern "C"
