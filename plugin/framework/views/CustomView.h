// A view configurable from a view description, with an optional bevelled plate background in
// one of the colour schemes.
#pragma once

#include <cstdint>

#include "framework/views/PlugInView.h"
#include "framework/views/ViewColours.h"
#include "framework/views/ViewDescription.h"

class CCustomView : public CPlugInView {
public:
    // Bevel flags of SetPlate: extra grooves on the left and top, on the right and bottom.
    static constexpr uint16_t kBevelTopLeft = 1;
    static constexpr uint16_t kBevelBottomRight = 2;

    CCustomView();
    ~CCustomView() override;

    // Reads this class level's argument list from `lists` (the reader over the description's
    // lists, one per level, base class first): a four-character control ID, then any number of
    // "plate", "inversePlate" and an integer colour scheme index.
    virtual void Configure(views::CArgumentReader& lists);                        // 47
    // Plate on or off, its scheme and bevel flags; redraws when attached.
    virtual void SetPlate(bool on, int16_t scheme, uint16_t bevels);              // 48
    // 1 when highlighted; else, while the host highlights the bound control, by the host's colour
    // code (0: 2, 1: 5, 2: 3, 3: 6); else the configured scheme.
    virtual int16_t GetColourScheme();                                            // 49
    virtual void DrawPlate(const Rect* area);                                     // 50

    // CPlugInView
    void SetPort(GrafPtr port) override;
    RGBColor GetBackColour() override;
    void DrawContent(const Rect* area) override;

    bool PlateOn() const { return fPlate; }
    bool InversePlate() const { return fInversePlate; }
    int16_t SchemeIndex() const { return fScheme; }
    uint16_t Bevels() const { return fBevels; }

    // The scheme for an index (the grey scheme for one outside the table).
    static const views::ColourScheme& Scheme(int16_t index);

    // The module-wide patterns 1001 and 1002 (null when the module has none) and how many custom
    // views use them.
    static const Pattern* SharedPattern(int32_t which);
    static int32_t PatternUsers();
    // The module-wide shade table, computed once by the first custom view attached to a port.
    static bool ShadesComputed();
    static const views::ShadeTable& Shades();
    // Forgets the shade table (for tests that start afresh).
    static void ResetShadesForTests();

protected:
    bool fPlate = false;
    bool fInversePlate = false;
    int16_t fScheme = 0;
    uint16_t fBevels = 0;
};

namespace views {
RGBColor ToRGB(const SRGBColour& colour);
SRGBColour FromRGB(const RGBColor& colour);
}  // namespace views
