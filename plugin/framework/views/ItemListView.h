// Views built from a dialog item list, and the dialog view that is a process's root view.
#pragma once

#include <cstdint>

#include "framework/views/CustomView.h"
#include "framework/views/ItemList.h"

class CScrollControlView;

class CItemListView : public CCustomView {
public:
    CItemListView();
    ~CItemListView() override;

    // CCustomView: the item-list resource ID, optionally the horizontal and vertical scroll
    // control IDs.
    void Configure(views::CArgumentReader& lists) override;
    // CPlugInView: builds the children from the item list (-7053 when it cannot be loaded, -7400
    // when it is already being built further out: a list that holds itself).
    CPlugInView* Build() override;
    // Attaches the scroll control views bound to the two scroll IDs, searched from the parent up.
    void Link() override;
    void Unlink() override;

    int16_t ItemListID() const { return fItemListID; }
    void SetItemListID(int16_t id) { fItemListID = id; }
    void SetScrollIDs(uint32_t horizontal, uint32_t vertical) {
        fHorizontalID = horizontal;
        fVerticalID = vertical;
    }
    CScrollControlView* HorizontalScroll() const { return fHorizontal; }
    CScrollControlView* VerticalScroll() const { return fVertical; }
    // A scroll view that goes forgets this list, and this list it.
    void DetachScroll(CScrollControlView* view);

    // Makes the view an item becomes: its class, enabled state, frame and configuration, not yet
    // added or opened. Throws -7400 for an item type outside the table.
    static CPlugInView* MakeItemView(const views::SDialogItem& item);

protected:
    // Adds the items of the list resource as children, then moves them by the frame's top-left.
    void BuildItems();
    // Detaches the scroll views this list is served by.
    void ReleaseScrolls();

    int16_t fItemListID = -1;
    uint32_t fHorizontalID = kNoControlID;
    uint32_t fVerticalID = kNoControlID;
    CScrollControlView* fHorizontal = nullptr;
    CScrollControlView* fVertical = nullptr;
};

// The resource type of dialogs (layout in host/Toolbox.h).
constexpr uint32_t kDialogType = FourCC("DLOG");

class CDialogView : public CItemListView {
public:
    CDialogView();
    ~CDialogView() override;

    // CPlugInView: loads the dialog (-7053 when missing or short): its size at (0, 0) is the frame,
    // its item list the children.
    CPlugInView* Build() override;
    // Loads the background pattern the first time the view is attached.
    void SetPort(GrafPtr port) override;
    const Pattern* GetBackPattern() override;

    int16_t DialogID() const { return fDialogID; }
    void SetDialogID(int16_t id) { fDialogID = id; }
    int16_t PatternID() const { return fPatternID; }
    void SetPatternID(int16_t id) { fPatternID = id; }
    bool PatternLoaded() const { return fPatternLoaded; }

private:
    int16_t fDialogID = 1;
    int16_t fPatternID = 1000;
    bool fPatternLoaded = false;
    bool fPatternTried = false;
    Pattern fPattern{};
};
