// A minimal application framework for a Windows GUI-subsystem program: the entry point creates
// the one application object, runs its initialisation hook and then a message loop that ends
// as soon as there is no main window.
#pragma once

#include <windows.h>

#include <memory>

class CApplication {
public:
    CApplication() = default;
    virtual ~CApplication() = default;
    CApplication(const CApplication&) = delete;
    CApplication& operator=(const CApplication&) = delete;

    // Called by the entry point: initialisation, then the message loop. Returns the exit code
    // (the quit message's code; 0 when initialisation fails).
    int Run(HINSTANCE instance);

    HINSTANCE Instance() const { return m_instance; }

protected:
    // The initialisation hook. Overrides call the base first. Returning false ends the program
    // without entering the message loop.
    virtual bool OnInitialise();

    // The main window, if the application made one; while there is none, the message loop
    // posts a quit message with code 0.
    HWND m_mainWindow = nullptr;

private:
    HINSTANCE m_instance = nullptr;
};

// Supplied by the program: its application object, created by the entry point.
std::unique_ptr<CApplication> CreateApplication();
