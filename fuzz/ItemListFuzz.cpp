// Fuzz target for the item-list reader and the item classification, with the view classes the
// module registers: any bytes either read into items or are refused with -7400, every item's data
// lies within its record, and each item classifies into a view or is refused with -7400; an item
// described as a view is a control or text item whose whole text names the view's class.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "NamedViewClass.h"
#include "base/CORBError.h"
#include "framework/views/ItemList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t empty = 0;
    static std::vector<views::SDialogItem> items;
    static views::CViewDescription parsed;
    try {
        views::ReadItemList(size == 0 ? &empty : data, size, items);
    } catch (const CORBError& e) {
        if (e.Code() != views::kMalformed || !items.empty()) __builtin_trap();
        return 0;
    }
    // Each record takes at least its header and its data.
    size_t needed = views::kItemListHeaderSize;
    for (const auto& item : items) needed += views::kItemHeaderSize + item.dataLength;
    if (needed > size + 1) __builtin_trap();  // the last pad byte may be missing
    if (needed > size && (items.empty() || items.back().dataLength % 2 == 0)) __builtin_trap();

    for (const auto& item : items) {
        try {
            const views::SItemView view = views::ClassifyItem(item, parsed);
            if (view.enabled == item.Disabled() || !(view.frame == item.rect)) __builtin_trap();
            if (view.text.size() > item.dataLength) __builtin_trap();
            if (view.kind == views::EItemView::kDescribed) {
                const auto type = item.Type();
                if (type != views::kControlItem && type != views::kStaticTextItem && type != views::kEditTextItem)
                    __builtin_trap();
                if (view.text != item.Text()) __builtin_trap();
                if (view.description.factory == nullptr ||
                    view.description.factory != fuzzcheck::NamedViewClass(view.text))
                    __builtin_trap();
            }
        } catch (const CORBError& e) {
            if (e.Code() != views::kMalformed) __builtin_trap();
        }
    }
    return 0;
}
