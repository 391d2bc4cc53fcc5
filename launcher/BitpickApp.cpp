#include "BitpickApp.h"

#include "Launch.h"

#include <string>

bool CBitpickApp::OnInitialise() {
    if (!CApplication::OnInitialise()) return false;
    try {
        const std::wstring commandLine = GetCommandLineW();
        // The first payload runs on every machine, then the one for the system's bitness. Each
        // run waits for its payload, so the two never overlap; neither outcome changes anything.
        bitpick::RunEmbedded(commandLine, L"FIRSTEXE");
        bitpick::RunEmbedded(commandLine, bitpick::IsWow64Os() ? L"EXEX64" : L"EXEX32");
    } catch (...) {
    }
    // No main window: the message loop ends at once with exit code 0.
    return true;
}

std::unique_ptr<CApplication> CreateApplication() { return std::make_unique<CBitpickApp>(); }
