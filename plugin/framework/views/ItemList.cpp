/*
 * Turns the raw bytes of a dialog item list into item records, and each record into a description
 * of the view it should become. ReadItemList copies the data out, so the records do not depend on
 * the resource afterwards. ClassifyItem works on one such record and relies on the length checks
 * made while reading; its result refers back to the record and to the parsed description, so both
 * must outlive it.
 */
#include "framework/views/ItemList.h"

#include <cstring>

#include "base/CORBError.h"

namespace views {

namespace {

// Going through uint16_t keeps the sign: bytes FF FE give -2.
int16_t ReadInt16(const uint8_t* at) { return int16_t(uint16_t(at[0] << 8 | at[1])); }

}  // namespace

bool SDialogItem::HasResourceId() const {
    switch (Type()) {
        case kIconItem:
        case kPictureItem: return true;
        case kControlItem: return ControlKind() == kResourceControl;
        default: return false;
    }
}

int16_t SDialogItem::ResourceId() const { return dataLength >= 2 ? ReadInt16(data) : int16_t(-1); }

void ReadItemList(const uint8_t* bytes, size_t size, std::vector<SDialogItem>& items) {
    items.clear();
    if (bytes == nullptr) throw CORBError(err::kMissing);
    if (size < kItemListHeaderSize) throw CORBError(kMalformed);
    // Widened before adding one, so a stored 32767 gives 32768 instead of overflowing; a stored -1
    // gives 0 items, and anything lower is refused below.
    const int32_t count = int32_t(ReadInt16(bytes)) + 1;
    if (count < 0) throw CORBError(kMalformed);
    // Every record takes at least its header, so a count the bytes cannot hold is refused before
    // anything is reserved for it.
    if (size_t(count) > (size - kItemListHeaderSize) / kItemHeaderSize) throw CORBError(kMalformed);
    items.reserve(size_t(count));

    size_t at = kItemListHeaderSize;
    for (int32_t i = 0; i < count; ++i) {
        // `at` never passes `size`, so this unsigned subtraction cannot wrap; the step at the end
        // of the loop keeps it that way.
        if (size - at < kItemHeaderSize) {
            items.clear();
            throw CORBError(kMalformed);
        }
        SDialogItem item;
        const uint8_t* record = bytes + at;
        item.rect = {ReadInt16(record + 4), ReadInt16(record + 6), ReadInt16(record + 8), ReadInt16(record + 10)};
        item.flags = record[12];
        item.dataLength = record[13];
        at += kItemHeaderSize;
        // The pad byte of an odd length may be missing after the last item only.
        const size_t padded = size_t(item.dataLength) + (item.dataLength & 1u);
        const bool last = i == count - 1;
        // With a data length of 5, an item in the middle needs 6 bytes left but the last needs
        // only 5. An icon, picture or resource control with fewer than 2 data bytes is refused
        // here, so ResourceId finds a real ID later.
        if (size - at < (last ? size_t(item.dataLength) : padded) ||
            (item.HasResourceId() && item.dataLength < 2)) {
            items.clear();
            throw CORBError(kMalformed);
        }
        // The length is a single byte, at most 255, which is exactly the size of the record's
        // buffer.
        std::memcpy(item.data, bytes + at, item.dataLength);
        // Steps over the pad byte only if it is there, so a list ending without one leaves `at`
        // equal to `size`.
        at += size - at < padded ? size - at : padded;
        items.push_back(item);
    }
}

SItemView ClassifyItem(const SDialogItem& item, CViewDescription& parsed) {
    SItemView view;
    view.enabled = !item.Disabled();
    view.frame = item.rect;
    const auto described = [&] {
        const std::string_view text = item.Text();
        // On success the text stays a view into `item` and the argument lists stay in `parsed`;
        // neither is copied here.
        if (!ReadViewDescription(text.data(), text.size(), parsed, &view.description)) return false;
        view.kind = EItemView::kDescribed;
        view.text = text;
        return true;
    };
    // The type bits are compared as a whole, so a combination such as 12 (control and static text
    // together) matches no case and throws.
    switch (item.Type()) {
        case kUserItem: view.kind = EItemView::kPlainView; break;
        case kControlItem:
            // Tried before the control kind is looked at, so a description wins over every kind,
            // the resource control included.
            if (described()) break;
            switch (item.ControlKind()) {
                case kButtonControl: view.kind = EItemView::kButton; break;
                case kCheckBoxControl: view.kind = EItemView::kCheckBox; break;
                case kRadioButtonControl: view.kind = EItemView::kRadioButton; break;
                default:
                    view.kind = EItemView::kResControl;
                    view.resourceId = item.ResourceId();
                    return view;  // the data is the ID, not a title
            }
            view.text = item.Text();
            break;
        case kStaticTextItem:
        case kEditTextItem:
            if (described()) break;
            view.kind = EItemView::kStaticText;
            view.text = item.Text();
            break;
        case kIconItem:
            view.kind = EItemView::kIcon;
            view.resourceId = item.ResourceId();
            break;
        case kPictureItem:
            view.kind = EItemView::kPicture;
            view.resourceId = item.ResourceId();
            break;
        default: throw CORBError(kMalformed);
    }
    return view;
}

}  // namespace views
