// A multi-line static text, optionally editable with the toolbox's text edit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/views/CustomView.h"

class CStaticTextView : public CCustomView {
public:
    // Justifications.
    static constexpr int16_t kFlushLeft = -2;
    static constexpr int16_t kFlushRight = -1;
    static constexpr int16_t kCentre = 1;
    static constexpr int16_t kDefault = 0;
    // The text's font, size and style.
    static constexpr int16_t kFont = 3;
    static constexpr int16_t kSize = 9;

    CStaticTextView();
    ~CStaticTextView() override;

    // CCustomView: any number of "left", "right", "center", "default" and strings (appended).
    void Configure(views::CArgumentReader& lists) override;
    // CPlugInView: an edit-text item is editable.
    void TakeItem(const views::SDialogItem& item) override;
    void DrawContent(const Rect* area) override;
    bool CanTakeFocus() override;
    void BeginEditing() override;
    void EndEditing(bool accept) override;
    bool HandleKey(const EventRecord& event) override;
    void Click(const EventRecord& event) override;
    void SetPort(GrafPtr port) override;
    RGBColor GetForeColour() override;

    // At most 255 characters are kept.
    void SetText(const char* text, size_t length);
    void AppendText(const char* text, size_t length);
    const unsigned char* Text() const { return fText; }
    int16_t Justification() const { return fJustification; }
    void SetJustification(int16_t justification) { fJustification = justification; }
    bool Editable() const { return fEditable; }
    void SetEditable(bool on) { fEditable = on; }
    bool Editing() const { return fEdit != nullptr; }
    bool Edited() const { return fEdited; }

    // The part of a line that fits a width: its longest prefix that does (one character at least),
    // measured in the current port.
    static int16_t FittingLength(const char* line, int16_t length, int16_t width);

private:
    unsigned char fText[256] = {};
    int16_t fJustification = kDefault;
    bool fEditable = false;
    TEHandle fEdit = nullptr;
    bool fEdited = false;
};
