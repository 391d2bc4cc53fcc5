/*
 * Builds a tree of child views from a dialog item list, and a root view from a dialog resource
 * that names such a list. Build reads the records, makes a view for each, adds and opens it, then
 * shifts the children to the frame's origin. An item whose text describes a view gets that class
 * if it can be configured, otherwise the ordinary view for its type. Link later finds the scroll
 * controls by ID among the ancestors' views, and Unlink or the destructor lets them go. A chain of
 * the lists under construction, shared module-wide, stops a list from containing itself.
 */
#include "framework/views/ItemListView.h"

#include <memory>
#include <vector>

#include "base/CORBError.h"
#include "framework/views/ControlView.h"
#include "framework/views/MacControlView.h"
#include "framework/views/PictureView.h"
#include "framework/views/StaticTextView.h"
#include "framework/views/ViewDescription.h"

using namespace views;

namespace {

int16_t ReadBig16(const unsigned char* at) { return int16_t(uint16_t(at[0] << 8 | at[1])); }

int16_t TakeInt16(CArgumentReader& list) {
    const int32_t value = list.TakeInteger();
    // Refused before narrowing, or 40000 would turn into the ID -25536.
    if (value < INT16_MIN || value > INT16_MAX) throw CORBError(kMalformed);
    return int16_t(value);
}

// Releases a resource when the scope ends.
class CResourceHolder {
public:
    explicit CResourceHolder(Handle resource) : fResource(resource) {}
    ~CResourceHolder() {
        if (fResource != nullptr) CorvReleaseResource(fResource);
    }
    // Copying is barred because two holders would release the same resource twice.
    CResourceHolder(const CResourceHolder&) = delete;
    CResourceHolder& operator=(const CResourceHolder&) = delete;
    Handle Get() const { return fResource; }
    // Bytes and Size both dereference the handle, so callers first check that Get is not null.
    const unsigned char* Bytes() const { return reinterpret_cast<const unsigned char*>(*fResource); }
    int32_t Size() const { return *fResource != nullptr ? CorvGetHandleSize(fResource) : 0; }

private:
    Handle fResource;
};

// The ordinary view of an item: what it becomes when its text describes no view.
CPlugInView* MakeOrdinaryView(const SDialogItem& item) {
    const std::string_view text = item.Text();
    switch (item.Type()) {
        case kUserItem: return new CPlugInView;
        case kControlItem: {
            CMacControlView* control = nullptr;
            switch (item.ControlKind()) {
                case kButtonControl: control = new CButtonView; break;
                case kCheckBoxControl: control = new CCheckBoxView; break;
                case kRadioButtonControl: control = new CRadioButtonView; break;
                default: {
                    auto* resource = new CResControlView;
                    resource->SetResourceID(item.ResourceId());
                    // Returns early because the data is a resource ID, which must not be set as a
                    // title.
                    return resource;
                }
            }
            control->SetTitle(text.data(), text.size());
            return control;
        }
        case kStaticTextItem:
        case kEditTextItem: {
            auto* label = new CStaticTextView;
            label->SetText(text.data(), text.size());
            return label;
        }
        case kIconItem: {
            auto* icon = new CIconView;
            icon->SetIconID(item.ResourceId());
            return icon;
        }
        case kPictureItem: {
            // Held by a unique_ptr so that the view is freed if SetPicture throws.
            std::unique_ptr<CPictureView> picture(new CPictureView);
            picture->SetPicture(CPictureView::kNormal, item.ResourceId());
            return picture.release();
        }
        default: throw CORBError(kMalformed);
    }
}

// The described view of an item, configured; null when the class or its configuration fails.
CPlugInView* MakeDescribedView(const SDialogItem& item, const SItemView& classified, const CViewDescription& parsed) {
    CPlugInView* made = classified.description.factory != nullptr ? classified.description.factory() : nullptr;
    // Takes ownership before the cast, so a view of a class that is not a CCustomView is deleted
    // on the early return. A null factory result passes through the cast as null and ends the same
    // way.
    std::unique_ptr<CPlugInView> view(made);
    auto* custom = dynamic_cast<CCustomView*>(made);
    if (custom == nullptr) return nullptr;
    try {
        view->SetEnabled(!item.Disabled());
        view->SetFrame({item.rect.top, item.rect.left, item.rect.bottom, item.rect.right});
        // Enabled state, frame and item are in place before Configure runs, so an override can
        // already read them.
        view->TakeItem(item);
        CArgumentReader lists(parsed, classified.description.arguments);
        custom->Configure(lists);
        // Each class level has taken its own list by now; one left over means the description does
        // not fit the class, and the view is dropped.
        lists.ExpectEnd();
    } catch (const CORBError&) {
        // A CORBError only rejects the description: MakeItemView then builds the ordinary view,
        // which shows the description's text as its title or label. Other exceptions pass through,
        // and the unique_ptr still frees the view.
        return nullptr;
    }
    return view.release();
}

// The item lists being built, innermost first. A list that holds itself, directly or through a
// nested item list or a pop-up panel, would be built without end: it is refused.
struct SBuilding {
    int16_t id;
    const SBuilding* outer;
};
// Head of a chain whose nodes live on the stack, inside the CBuildingScope objects; null when
// nothing is being built.
const SBuilding* sBuilding = nullptr;

class CBuildingScope {
public:
    explicit CBuildingScope(int16_t id) : fNode{id, sBuilding} {
        // If list 5 holds list 7 and that holds list 5 again, the chain reads 7, 5 when the second
        // 5 arrives, and it throws. The throw comes before the node is linked in, and the
        // destructor does not run for a half-made scope, so the chain stays as it was.
        for (const SBuilding* b = sBuilding; b != nullptr; b = b->outer)
            if (b->id == id) throw CORBError(kMalformed);
        sBuilding = &fNode;
    }
    ~CBuildingScope() { sBuilding = fNode.outer; }
    // The chain points at fNode by address, so a scope must stay where it was made.
    CBuildingScope(const CBuildingScope&) = delete;
    CBuildingScope& operator=(const CBuildingScope&) = delete;

private:
    SBuilding fNode;
};

}  // namespace

// ---- CItemListView ------------------------------------------------------------------------------

CItemListView::CItemListView() = default;

// Without this a scroll view would keep pointing at a list that no longer exists.
CItemListView::~CItemListView() { ReleaseScrolls(); }

// A scroll view this list still names serves this list (a view that moved to another list made
// this one forget it): detaching it clears both slots, which may name the same view.
void CItemListView::ReleaseScrolls() {
    if (fHorizontal != nullptr) fHorizontal->AttachList(nullptr, 0);
    if (fVertical != nullptr) fVertical->AttachList(nullptr, 0);
    fHorizontal = nullptr;
    fVertical = nullptr;
}

// Tests both slots because one view may fill both, when the two scroll IDs are equal. It only
// clears pointers and does not call the view back, so AttachList can call it without looping.
void CItemListView::DetachScroll(CScrollControlView* view) {
    if (fHorizontal == view) fHorizontal = nullptr;
    if (fVertical == view) fVertical = nullptr;
}

void CItemListView::Configure(CArgumentReader& lists) {
    // The base class must go first, because the lists are ordered base class first and each level
    // takes the next one.
    CCustomView::Configure(lists);
    CArgumentReader list = lists.TakeList();
    fItemListID = TakeInt16(list);
    // The scroll IDs come as a pair: either both are read or both keep kNoControlID.
    if (!list.AtEnd()) {
        fHorizontalID = list.TakeFourCC();
        fVerticalID = list.TakeFourCC();
    }
    list.ExpectEnd();
}

CPlugInView* CItemListView::MakeItemView(const SDialogItem& item) {
    // Must live until the view is configured, since the classified arguments refer into it.
    auto parsed = std::make_unique<CViewDescription>();
    const SItemView classified = ClassifyItem(item, *parsed);
    CPlugInView* view = nullptr;
    // A null result is not an error here; it leads to the ordinary view below.
    if (classified.kind == EItemView::kDescribed) view = MakeDescribedView(item, classified, *parsed);
    if (view != nullptr) return view;
    view = MakeOrdinaryView(item);
    view->SetEnabled(!item.Disabled());
    view->SetFrame({item.rect.top, item.rect.left, item.rect.bottom, item.rect.right});
    view->TakeItem(item);
    return view;
}

void CItemListView::BuildItems() {
    // Stays in force to the end of the function, so the list's ID is on the chain while its
    // children are opened, and it is removed again if one of them throws.
    const CBuildingScope building(fItemListID);
    std::vector<SDialogItem> items;
    {
        CResourceHolder resource(GetModuleResource(kItemListType, fItemListID));
        if (resource.Get() == nullptr || *resource.Get() == nullptr) throw CORBError(err::kMissing);
        // The items are copied out and the resource is released at the end of this block, before
        // any child is made, so nested lists do not pile up open resources.
        ReadItemList(resource.Bytes(), size_t(resource.Size()), items);
    }
    for (const SDialogItem& item : items) {
        CPlugInView* view = MakeItemView(item);
        AddSubview(view, true);
        view->Open();
    }
    // Item rectangles are relative to the list's own top-left corner. With the frame at left 30,
    // top 50, an item at left 10, top 5 ends at 40, 55. This runs once after all items are added,
    // so a second pass would shift them twice.
    for (CPlugInView* child = fFirstChild; child != nullptr; child = child->NextSibling())
        child->MoveBy(fFrame.left, fFrame.top);
}

CPlugInView* CItemListView::Build() {
    BuildItems();
    return CCustomView::Build();
}

void CItemListView::Link() {
    CCustomView::Link();
    ReleaseScrolls();  // linked again: the views found now replace those found before
    const struct {
        uint32_t id;
        int16_t direction;
        CScrollControlView** slot;
    } scrolls[2] = {{fHorizontalID, CScrollControlView::kHorizontal, &fHorizontal},
                    {fVerticalID, CScrollControlView::kVertical, &fVertical}};
    for (const auto& scroll : scrolls) {
        // An ID that was never configured is skipped instead of being searched for.
        if (scroll.id == kNoControlID) continue;
        CScrollControlView* view = nullptr;
        // Climbs one ancestor at a time and stops at the first match, so the scroll control
        // nearest in the tree wins over one with the same ID further out.
        for (CPlugInView* v = fParent; v != nullptr && view == nullptr; v = v->Parent())
            view = v->FindViewOfClassByID<CScrollControlView>(scroll.id);
        if (view == nullptr) continue;
        // The slot is written after AttachList, so a DetachScroll call made during it cannot wipe
        // the new entry.
        view->AttachList(this, scroll.direction);
        *scroll.slot = view;
    }
}

void CItemListView::Unlink() {
    // Lets the scroll views go before the base class unlinks this view.
    ReleaseScrolls();
    CCustomView::Unlink();
}

// ---- CDialogView --------------------------------------------------------------------------------

CDialogView::CDialogView() = default;
CDialogView::~CDialogView() = default;

CPlugInView* CDialogView::Build() {
    // Rectangle (8), kind (2), visible, pad, close box, pad (4), reference (4), item list (2).
    constexpr int32_t kFixedSize = 20;
    {
        CResourceHolder resource(GetModuleResource(kDialogType, fDialogID));
        if (resource.Get() == nullptr || *resource.Get() == nullptr) throw CORBError(err::kMissing);
        if (resource.Size() < kFixedSize) throw CORBError(kMalformed);
        const unsigned char* bytes = resource.Bytes();
        const int16_t top = ReadBig16(bytes), left = ReadBig16(bytes + 2);
        const int16_t bottom = ReadBig16(bytes + 4), right = ReadBig16(bytes + 6);
        // Only the size is kept: a rectangle with top 40, left 10, bottom 240, right 330 gives a
        // frame of height 200 and width 320 at the origin. The children are therefore not shifted
        // by BuildItems.
        fFrame = {0, 0, int16_t(bottom - top), int16_t(right - left)};
        // Offset 18 is the last field of the fixed part. It replaces any ID set earlier and must
        // be stored before CItemListView::Build, which loads the list by it.
        fItemListID = ReadBig16(bytes + 18);
    }
    return CItemListView::Build();
}

void CDialogView::SetPort(GrafPtr port) {
    if (port != nullptr && !fPatternTried) {
        // Set before the result is known, so a pattern that fails to load is not looked up again
        // on every attach. A pattern ID set after the first attach therefore has no effect.
        fPatternTried = true;
        fPatternLoaded = LoadBackPattern(fPatternID, &fPattern);
    }
    // Called after the load, so the pattern is already available to whatever the base classes do
    // on attaching.
    CItemListView::SetPort(port);
}

const Pattern* CDialogView::GetBackPattern() { return fPatternLoaded ? &fPattern : nullptr; }
