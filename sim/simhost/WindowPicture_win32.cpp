// A PNG picture of a window: its client area as it is on the screen, children included, encoded
// by GDI+'s PNG encoder.
//
// The window and every child are painted first; then the client area is copied from the window's
// device context, which shows the children where they lie (a print of the window would show only
// what its own procedure draws), into a 32-bit DIB section that GDI+ encodes.
//
//   0                        the file is written
//   SIM_ERR_PARAM            no window, an empty client area, no path or one that is not UTF-8
//   SIM_ERR_MEMORY           the system gave no device context or bitmap
//   SIM_ERR_FILE_NOT_FOUND   GDI+ or its PNG encoder is missing, or the file could not be written
#include "simhost/SimWindows.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include <objidl.h>  // before GDI+, which needs its property types
#include <gdiplus.h>

namespace {

namespace gp = Gdiplus;
namespace flat = Gdiplus::DllExports;

// The UTF-8 path as UTF-16; empty when it is none.
std::wstring WidePath(const char* path) {
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (length <= 1) return std::wstring();
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide.data(), length);
    wide.resize(size_t(length - 1));
    return wide;
}

bool FindPngEncoder(CLSID& clsid) {
    UINT count = 0, bytes = 0;
    if (flat::GdipGetImageEncodersSize(&count, &bytes) != gp::Ok || count == 0 || bytes == 0) return false;
    std::vector<unsigned char> storage(bytes);
    auto* encoders = reinterpret_cast<gp::ImageCodecInfo*>(storage.data());
    if (flat::GdipGetImageEncoders(count, bytes, encoders) != gp::Ok) return false;
    for (UINT i = 0; i < count; ++i)
        if (encoders[i].MimeType != nullptr && std::wcscmp(encoders[i].MimeType, L"image/png") == 0) {
            clsid = encoders[i].Clsid;
            return true;
        }
    return false;
}

// The pixels of a DIB section in a GDI+ bitmap, written as PNG.
int32_t Encode(void* bits, int width, int height, const std::wstring& path) {
    gp::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (gp::GdiplusStartup(&token, &input, nullptr) != gp::Ok) return SIM_ERR_FILE_NOT_FOUND;
    int32_t result = SIM_ERR_FILE_NOT_FOUND;
    CLSID png{};
    gp::GpBitmap* bitmap = nullptr;
    if (FindPngEncoder(png) &&
        flat::GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppRGB, static_cast<BYTE*>(bits),
                                        &bitmap) == gp::Ok) {
        if (flat::GdipSaveImageToFile(bitmap, path.c_str(), &png, nullptr) == gp::Ok) result = 0;
        flat::GdipDisposeImage(bitmap);
    }
    gp::GdiplusShutdown(token);
    return result;
}

}  // namespace

extern "C" SIMHOST_API int32_t sim_window_save_png(void* window, const char* path) {
    HWND hwnd = static_cast<HWND>(window);
    if (hwnd == nullptr || !IsWindow(hwnd) || path == nullptr) return SIM_ERR_PARAM;
    const std::wstring wide = WidePath(path);
    if (wide.empty()) return SIM_ERR_PARAM;
    RECT client{};
    GetClientRect(hwnd, &client);
    const int width = client.right - client.left, height = client.bottom - client.top;
    if (width <= 0 || height <= 0) return SIM_ERR_PARAM;

    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    GdiFlush();

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down, as GDI+ reads the rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(nullptr);
    HDC screen = GetDC(hwnd);
    int32_t result = SIM_ERR_MEMORY;
    if (bitmap != nullptr && memory != nullptr && screen != nullptr && bits != nullptr) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        const BOOL copied = BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
        GdiFlush();
        SelectObject(memory, old);
        if (copied) result = Encode(bits, width, height, wide);
    }
    if (screen != nullptr) ReleaseDC(hwnd, screen);
    if (memory != nullptr) DeleteDC(memory);
    if (bitmap != nullptr) DeleteObject(bitmap);
    return result;
}
