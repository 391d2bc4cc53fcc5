/*
 * Turns any exception thrown while the application is created or initialised into exit code 0, and
 * otherwise pumps messages until a quit message arrives.
 */
#include "Application.h"

bool CApplication::OnInitialise() { return true; }

int CApplication::Run(HINSTANCE instance) {
    m_instance = instance;
    bool initialised = false;
    try {
        initialised = OnInitialise();
    } catch (...) {
        initialised = false;
    }
    if (!initialised) return 0;

    bool quitPosted = false;
    for (;;) {
        // Checked before each wait, so a window destroyed by the last dispatch ends the loop;
        // without the posted quit, GetMessageW could block forever.
        if (!quitPosted && (m_mainWindow == nullptr || !IsWindow(m_mainWindow))) {
            m_mainWindow = nullptr;
            PostQuitMessage(0);
            quitPosted = true;
        }
        MSG message;
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) return int(message.wParam);
        // -1 reports an error, with no message to dispatch.
        if (got == -1) return 0;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    std::unique_ptr<CApplication> application;
    try {
        application = CreateApplication();
    } catch (...) {
        return 0;
    }
    return application ? application->Run(instance) : 0;
}
