// Views that wrap a toolbox control: push button, check box, radio button, and a control made
// from a control resource.
#pragma once

#include <cstdint>

#include "framework/views/CustomView.h"

class CMacControlView : public CCustomView {
public:
    CMacControlView();
    ~CMacControlView() override;

    // CCustomView: a string title, then the integers value, minimum and maximum.
    void Configure(views::CArgumentReader& lists) override;
    // CPlugInView: the control is made when attached and disposed when detached; it moves with
    // the view; the first draw after it is made shows it; a click is its own tracking.
    void SetPort(GrafPtr port) override;
    void MoveBy(int16_t dh, int16_t dv) override;
    void DrawContent(const Rect* area) override;
    void Click(const EventRecord& event) override;

    ControlHandle Control() const { return fControl; }
    // Up to 255 characters.
    void SetTitle(const unsigned char* title);
    void SetTitle(const char* text, size_t length);
    const unsigned char* Title() const { return fTitle; }
    // The control's value when it exists, else the one kept.
    int16_t Value() const;
    void SetControlRange(int16_t value, int16_t minimum, int16_t maximum);
    int16_t Minimum() const { return fMinimum; }
    int16_t Maximum() const { return fMaximum; }

protected:
    // The toolbox control kind of the class.
    virtual int16_t ControlKind() const { return kPushButtonKind; }
    // Makes the control in the port; null when it cannot be made.
    virtual ControlHandle MakeControl(GrafPtr port);

    ControlHandle fControl = nullptr;
    unsigned char fTitle[256] = {};
    int16_t fValue = 0;
    int16_t fMinimum = 0;
    int16_t fMaximum = 1;
    bool fFirstDrawPending = false;
};

class CButtonView : public CMacControlView {
protected:
    int16_t ControlKind() const override { return kPushButtonKind; }
};

class CCheckBoxView : public CMacControlView {
protected:
    int16_t ControlKind() const override { return kCheckBoxKind; }
};

class CRadioButtonView : public CMacControlView {
protected:
    int16_t ControlKind() const override { return kRadioButtonKind; }
};

// A toolbox control made from the 'CNTL' resource with its ID.
class CResControlView : public CMacControlView {
public:
    int16_t ResourceID() const { return fResourceID; }
    void SetResourceID(int16_t id) { fResourceID = id; }

protected:
    ControlHandle MakeControl(GrafPtr port) override;

private:
    int16_t fResourceID = -1;
};
