// Dialog item lists: the reader of an item-list resource and the classification of each item into
// the view that the item list builds for it.
//
// Resource layout (numbers big-endian, as in the host's resource files):
//
//     item count - 1                        16 bits signed (-1: no items)
//     per item:
//         placeholder                       32 bits, ignored
//         rectangle                         top, left, bottom, right, 16 bits signed each
//         flags                             8 bits: bit 7 disabled, bits 2-6 the item type,
//                                           bits 0-1 the control kind of a control item
//         data length                       8 bits
//         data                              that many bytes, then one pad byte when the length
//                                           is odd, so that every record has an even length
//                                           (the last item's pad byte may be missing)
//
// The data is the title of a control item, the text of a text item, or a 16-bit resource ID for a
// resource control, an icon or a picture (its first two bytes). Bytes after the last item are
// ignored.
//
// Errors are CORBError: err::kMissing (-7053) for a resource that cannot be read (no bytes),
// kMalformed (-7400) for a truncated or inconsistent list and for an item type that makes no view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "framework/views/ViewDescription.h"

namespace views {

// The resource type of dialog item lists.
constexpr uint32_t kItemListType = 0x4449544C;  // 'DITL'

struct SRect16 {
    int16_t top = 0;
    int16_t left = 0;
    int16_t bottom = 0;
    int16_t right = 0;

    friend constexpr bool operator==(const SRect16&, const SRect16&) = default;
};

// Item types (bits 2-6 of the flags byte, unshifted). Flag bits combine, so they are plain
// constants rather than an enumeration.
constexpr uint8_t kUserItem = 0;
constexpr uint8_t kControlItem = 4;
constexpr uint8_t kStaticTextItem = 8;
constexpr uint8_t kEditTextItem = 16;
constexpr uint8_t kIconItem = 32;
constexpr uint8_t kPictureItem = 64;

// Control kinds of a control item (bits 0-1 of the flags byte).
constexpr uint8_t kButtonControl = 0;
constexpr uint8_t kCheckBoxControl = 1;
constexpr uint8_t kRadioButtonControl = 2;
constexpr uint8_t kResourceControl = 3;

constexpr uint8_t kItemDisabledFlag = 0x80;
constexpr uint8_t kItemTypeMask = 0x7C;
constexpr uint8_t kControlKindMask = 0x03;

struct SDialogItem {
    SRect16 rect;
    uint8_t flags = 0;
    uint8_t dataLength = 0;
    unsigned char data[255] = {};

    uint8_t Type() const { return flags & kItemTypeMask; }
    bool Disabled() const { return (flags & kItemDisabledFlag) != 0; }
    uint8_t ControlKind() const { return flags & kControlKindMask; }
    // The data as text (a title or a static text).
    std::string_view Text() const { return {reinterpret_cast<const char*>(data), dataLength}; }
    // True when the item's data names a resource (resource control, icon, picture).
    bool HasResourceId() const;
    // The resource ID in the first two bytes of the data; -1 when the data is shorter.
    int16_t ResourceId() const;
};

// The bytes needed for a list of no items: the count alone.
constexpr size_t kItemListHeaderSize = 2;
// The bytes of an item record before its data.
constexpr size_t kItemHeaderSize = 14;

// Reads every item of a list. An item that names a resource must carry at least the two bytes of
// its ID. Throws CORBError; `items` is left empty then.
void ReadItemList(const uint8_t* bytes, size_t size, std::vector<SDialogItem>& items);

// What an item becomes.
enum class EItemView : uint8_t {
    kPlainView,     // user item
    kButton,
    kCheckBox,
    kRadioButton,
    kResControl,    // with the control resource ID
    kStaticText,    // static or edit text, with the text
    kIcon,          // with the icon ID
    kPicture,       // with the normal picture ID
    kDescribed,     // the item's text is a view description
};

struct SItemView {
    EItemView kind = EItemView::kPlainView;
    bool enabled = true;
    SRect16 frame;
    // The control title or static text; points into the item.
    std::string_view text;
    // Resource control, icon and picture; -1 otherwise.
    int16_t resourceId = -1;
    // The described view's class and argument lists; they live in `parsed` until its next parse.
    SViewDescription description;
};

// Classifies one item. The texts of control and text items are offered to the description parser
// first, in `parsed`. Throws CORBError kMalformed for an item type outside the table.
SItemView ClassifyItem(const SDialogItem& item, CViewDescription& parsed);

}  // namespace views
