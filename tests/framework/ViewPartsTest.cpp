// Pieces the view classes build on: reading and classifying dialog item lists, the control-view
// value mapping and base value text, and the plate colour schemes and shade table.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/CORBError.h"
#include "framework/views/ControlValue.h"
#include "framework/views/ItemList.h"
#include "framework/views/ViewColours.h"
#include "framework/views/ViewDescription.h"
#include "framework/views/ViewKeywords.h"

namespace {

using namespace views;

// No test here calls it; its address is only compared with the factory that ClassifyItem reports,
// so a null result does no harm.
CPlugInView* NewBackground() { return nullptr; }

// Registered once every static initialiser has run, so that it replaces the framework's own.
class CRegisterStandIn : public ::testing::Environment {
    void SetUp() override { RegisterViewClass("Background", &NewBackground); }
};
::testing::Environment* const kStandIn = ::testing::AddGlobalTestEnvironment(new CRegisterStandIn);

// Writes item lists in the resource layout.
class CItemListBytes {
public:
    // Answers the object itself so that calls can be chained. With `pad` false the byte that
    // should follow data of odd length is left out, which lets a test build a list that ends early
    // or runs out of step.
    CItemListBytes& Item(uint8_t flags, SRect16 rect, const std::vector<uint8_t>& data, bool pad = true) {
        fItems.push_back({flags, rect, data, pad});
        return *this;
    }
    CItemListBytes& Item(uint8_t flags, SRect16 rect, const std::string& text) {
        return Item(flags, rect, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // The ID is stored high byte first, as the reader expects it: -2 becomes FF FE and 300 becomes
    // 01 2C.
    CItemListBytes& Item(uint8_t flags, SRect16 rect, int16_t id) {
        return Item(flags, rect, std::vector<uint8_t>{uint8_t(uint16_t(id) >> 8), uint8_t(id)});
    }
    // The count field, when it should not match the items.
    CItemListBytes& Count(int16_t countMinusOne) {
        // Kept apart from the items and marked by a flag, because every 16-bit value, 0 and -1
        // included, is a count a test may want to force. Bytes applies it, so the call may stand
        // anywhere in the chain.
        fCount = countMinusOne;
        fCountSet = true;
        return *this;
    }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out;
        // The field holds the number of items minus one. The size is made an int before the
        // subtraction, so an empty list gives -1, stored as FF FF, and not a wrapped unsigned
        // number.
        Put16(out, fCountSet ? fCount : int16_t(int(fItems.size()) - 1));
        for (const auto& item : fItems) {
            // Four bytes open each record ahead of the rectangle. They are not zero, so a reader
            // that started a field too early would return visibly wrong numbers.
            out.insert(out.end(), {0xDE, 0xAD, 0xBE, 0xEF});
            Put16(out, item.rect.top);
            Put16(out, item.rect.left);
            Put16(out, item.rect.bottom);
            Put16(out, item.rect.right);
            // Flags and length take one byte each, which brings the fixed part of a record to 14
            // bytes and limits the data to 255.
            out.push_back(item.flags);
            out.push_back(uint8_t(item.data.size()));
            out.insert(out.end(), item.data.begin(), item.data.end());
            // The pad byte is not counted in the length byte, so a reader has to work out from an
            // odd length that it is there.
            if (item.pad && item.data.size() % 2 != 0) out.push_back(0);
        }
        return out;
    }

private:
    struct SItem {
        uint8_t flags;
        SRect16 rect;
        std::vector<uint8_t> data;
        bool pad;
    };
    static void Put16(std::vector<uint8_t>& out, int16_t v) {
        // Made unsigned before the shift, so a negative value gives its plain bit pattern: -5 is
        // 0xFFFB and goes out as FF FB.
        out.push_back(uint8_t(uint16_t(v) >> 8));
        out.push_back(uint8_t(v));
    }
    std::vector<SItem> fItems;
    int16_t fCount = 0;
    bool fCountSet = false;
};

// Runs the reader and answers its error code, 0 for success. The substitute address keeps two
// cases apart: a resource of no bytes is malformed, while a null pointer means that there is no
// resource and gives kMissing.
int32_t ReadCode(const std::vector<uint8_t>& bytes, std::vector<SDialogItem>& items) {
    try {
        const uint8_t none = 0;  // an empty resource still has an address
        ReadItemList(bytes.empty() ? &none : bytes.data(), bytes.size(), items);
        return 0;
    } catch (const CORBError& e) {
        return e.Code();
    }
}

// ---- Item lists ----

TEST(ItemListTest, ReadsEveryFieldOfEachRecordBigEndian) {
    // The four numbers of a rectangle differ in most items, so swapped fields or swapped bytes
    // would show. "Bypass" has even length and no pad byte, "Odd" has one, and the last item has
    // no data at all, which covers each way of stepping to the next record.
    const auto bytes = CItemListBytes()
                           .Item(kControlItem | kCheckBoxControl, {10, 20, 30, 140}, "Bypass")
                           .Item(kStaticTextItem | kItemDisabledFlag, {-5, 300, 0x0102, -32768}, "Odd")
                           .Item(kPictureItem, {1, 2, 3, 4}, int16_t(-2))
                           .Item(kUserItem, {0, 0, 0, 0}, std::vector<uint8_t>{})
                           .Bytes();
    std::vector<SDialogItem> items;
    ASSERT_EQ(ReadCode(bytes, items), 0);
    // The checks below index the items, so a wrong count has to stop the test here.
    ASSERT_EQ(items.size(), 4u);

    EXPECT_EQ(items[0].rect, (SRect16{10, 20, 30, 140}));
    EXPECT_EQ(items[0].Type(), kControlItem);
    EXPECT_EQ(items[0].ControlKind(), kCheckBoxControl);
    EXPECT_FALSE(items[0].Disabled());
    EXPECT_EQ(items[0].Text(), "Bypass");

    // An odd length is followed by its pad byte: the next record is read from the right place.
    EXPECT_EQ(items[1].rect, (SRect16{-5, 300, 0x0102, -32768}));
    EXPECT_EQ(items[1].Type(), kStaticTextItem);
    EXPECT_TRUE(items[1].Disabled());
    EXPECT_EQ(items[1].Text(), "Odd");

    EXPECT_EQ(items[2].Type(), kPictureItem);
    EXPECT_EQ(items[2].ResourceId(), -2);
    EXPECT_EQ(items[3].Type(), kUserItem);
    EXPECT_EQ(items[3].dataLength, 0);
}

TEST(ItemListTest, EmptyListsAndTheLastItemsPad) {
    std::vector<SDialogItem> items;
    EXPECT_EQ(ReadCode(CItemListBytes().Bytes(), items), 0);  // count - 1 = -1
    EXPECT_TRUE(items.empty());

    // A 255-character text, the longest, as the last item without its pad byte.
    const std::string longest(255, 'x');
    const auto bytes = CItemListBytes()
                           .Item(kEditTextItem, {0, 0, 10, 10}, std::vector<uint8_t>(longest.begin(), longest.end()), false)
                           .Bytes();
    // Nothing follows the last item, so its pad byte may be absent even though 255 is odd. Between
    // two items the same gap is an error, which the next test checks.
    ASSERT_EQ(ReadCode(bytes, items), 0);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Text(), longest);
}

TEST(ItemListTest, RefusesTruncatedAndInconsistentLists) {
    const auto good = CItemListBytes()
                          .Item(kControlItem, {0, 0, 20, 80}, "OK")
                          .Item(kStaticTextItem, {30, 0, 50, 80}, "Gain")
                          .Bytes();
    std::vector<SDialogItem> items;
    // The whole list must be readable first; otherwise the refusals below could come from
    // something other than the cut.
    ASSERT_EQ(ReadCode(good, items), 0);

    // Every cut short of the whole list (even inside the last item's data) is refused.
    for (size_t size = 0; size < good.size(); ++size) {
        // Starts with one item in the vector, so that finding it empty afterwards proves that the
        // refused read cleared it.
        items.assign(1, SDialogItem{});
        const std::vector<uint8_t> cut(good.begin(), good.begin() + long(size));
        EXPECT_EQ(ReadCode(cut, items), kMalformed) << "size " << size;
        EXPECT_TRUE(items.empty());
    }

    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"more items counted than present", CItemListBytes().Item(kUserItem, {}, std::vector<uint8_t>{}).Count(1).Bytes()},
        {"count below -1", CItemListBytes().Count(-2).Bytes()},
        {"largest count, few bytes", CItemListBytes().Item(kUserItem, {}, std::vector<uint8_t>{}).Count(32767).Bytes()},
        {"missing pad byte before another item",
         CItemListBytes().Item(kStaticTextItem, {}, std::vector<uint8_t>{'a'}, false).Item(kUserItem, {}, std::vector<uint8_t>{}).Bytes()},
        {"icon without its ID", CItemListBytes().Item(kIconItem, {}, std::vector<uint8_t>{7}).Bytes()},
        {"picture without data", CItemListBytes().Item(kPictureItem, {}, std::vector<uint8_t>{}).Bytes()},
        {"resource control without its ID",
         CItemListBytes().Item(kControlItem | kResourceControl, {}, std::vector<uint8_t>{}).Bytes()},
    };
    // In the pad case the reader skips a byte that is not there and starts the second record one
    // byte late. Of its 14 bytes only 13 then remain, so the list is refused. A count field of 1
    // stands for two items where one is present, and -2 would mean a negative number of items.
    for (const auto& c : cases) {
        EXPECT_EQ(ReadCode(c.bytes, items), kMalformed) << c.what;
        EXPECT_TRUE(items.empty()) << c.what;
    }

    // No resource at all.
    EXPECT_THROW(
        try { ReadItemList(nullptr, 0, items); } catch (const CORBError& e) {
            // The code is checked inside and the exception thrown on, because EXPECT_THROW has to
            // see it leave the statement and looks at its type only.
            EXPECT_EQ(e.Code(), err::kMissing);
            throw;
        },
        CORBError);
}

// An item yields either a text or a resource ID, never both: the ID is -1 for items with text and
// the text is empty for items with an ID. IDs are read high byte first, so 0x03 0xE8 is 1000.
// Editable text becomes a static text view as well.
TEST(ItemListTest, ClassifiesEachItemTypeIntoItsView) {
    const struct {
        uint8_t flags;
        std::vector<uint8_t> data;
        EItemView kind;
        std::string text;
        int16_t id;
    } cases[] = {
        {kUserItem, {}, EItemView::kPlainView, "", -1},
        {kUserItem | kRadioButtonControl, {}, EItemView::kPlainView, "", -1},  // the kind bits mean nothing here
        {kControlItem | kButtonControl, {'G', 'o'}, EItemView::kButton, "Go", -1},
        {kControlItem | kCheckBoxControl, {'O', 'n'}, EItemView::kCheckBox, "On", -1},
        {kControlItem | kRadioButtonControl, {'A'}, EItemView::kRadioButton, "A", -1},
        {kControlItem | kResourceControl, {0x01, 0x2C}, EItemView::kResControl, "", 300},
        {kStaticTextItem, {'H', 'i'}, EItemView::kStaticText, "Hi", -1},
        {kEditTextItem, {'4', '2'}, EItemView::kStaticText, "42", -1},
        {kIconItem, {0x00, 0x80}, EItemView::kIcon, "", 128},
        {kPictureItem | kItemDisabledFlag, {0x03, 0xE8}, EItemView::kPicture, "", 1000},
    };
    CViewDescription parsed;
    for (const auto& c : cases) {
        SDialogItem item;
        item.flags = c.flags;
        item.rect = {1, 2, 3, 4};
        // The item is filled in by hand and not read from a list, so the length has to be set
        // together with the data.
        item.dataLength = uint8_t(c.data.size());
        std::copy(c.data.begin(), c.data.end(), item.data);
        const SItemView view = ClassifyItem(item, parsed);
        EXPECT_EQ(view.kind, c.kind) << int(c.flags);
        EXPECT_EQ(view.text, c.text) << int(c.flags);
        EXPECT_EQ(view.resourceId, c.id) << int(c.flags);
        // The disabled flag may accompany any type and only turns `enabled` off; it must not
        // change which view is chosen.
        EXPECT_EQ(view.enabled, (c.flags & kItemDisabledFlag) == 0) << int(c.flags);
        EXPECT_EQ(view.frame, (SRect16{1, 2, 3, 4}));
        EXPECT_EQ(view.description.factory, nullptr);
    }
}

TEST(ItemListTest, DescribedItemsAndRefusedTypes) {
    const std::string description = "! Background ( ('Gain' plate 2) )";
    CViewDescription parsed;
    // Checkbox titles, static texts and editable texts are all tried as descriptions, and a match
    // overrides the view that the flags alone would give.
    for (uint8_t flags : {uint8_t(kControlItem | kCheckBoxControl), uint8_t(kStaticTextItem), uint8_t(kEditTextItem)}) {
        SDialogItem item;
        item.flags = flags;
        item.dataLength = uint8_t(description.size());
        std::copy(description.begin(), description.end(), item.data);
        const SItemView view = ClassifyItem(item, parsed);
        EXPECT_EQ(view.kind, EItemView::kDescribed) << int(flags);
        EXPECT_EQ(view.description.factory, &NewBackground);
        ASSERT_NE(view.description.arguments, CViewDescription::kNone);
        // The arguments are a position inside `parsed`, not a copy, so they have to be looked up
        // there before the same object is used to classify another item.
        EXPECT_EQ(parsed.Kind(view.description.arguments), kList);
    }

    // A text that only looks like a description stays a label.
    SDialogItem label;
    label.flags = kStaticTextItem;
    const std::string text = "! NoSuchClass ( )";
    label.dataLength = uint8_t(text.size());
    std::copy(text.begin(), text.end(), label.data);
    // The class name is not registered, so reading the description fails. ClassifyItem must treat
    // that as an ordinary text and not let the parse error out.
    EXPECT_EQ(ClassifyItem(label, parsed).kind, EItemView::kStaticText);

    // Types outside the table (combinations and unused bits).
    for (uint8_t type : {uint8_t(kControlItem | kStaticTextItem), uint8_t(kIconItem | kPictureItem), uint8_t(0x7C),
                         uint8_t(kEditTextItem | kIconItem | kItemDisabledFlag)}) {
        SDialogItem item;
        item.flags = type;
        // Two bytes are enough for a resource ID, so the refusal has to come from the type and not
        // from missing data.
        item.dataLength = 2;
        try {
            ClassifyItem(item, parsed);
            ADD_FAILURE() << "type " << int(type) << " accepted";
        } catch (const CORBError& e) {
            EXPECT_EQ(e.Code(), kMalformed);
        }
    }
}

// ---- Control values ----

TEST(ControlValueTest, StepsToValuesAndBack) {
    const struct {
        int32_t steps;
        int32_t step;
        int32_t value;
        int32_t stepBack;  // ValueToStep(value)
    } cases[] = {
        {3, 0, INT32_MIN, 0},
        {3, 1, 0, 1},  // the middle of an odd n is exactly 0
        {3, 2, INT32_MAX, 2},
        {2, 0, INT32_MIN, 0},
        {2, 1, INT32_MAX, 1},
        {5, 1, -1073741824, 1},  // -1073741824.25 rounds to the nearest
        {5, 2, 0, 2},
        {5, 3, 1073741823, 3},  //  1073741823.25
        {4, 1, -715827883, 1},
        {4, 2, 715827882, 2},
        {1, 0, INT32_MIN, 0},  // fewer than 2 steps: the minimum, step 0
        {0, 5, INT32_MIN, 0},
        {-3, 1, INT32_MIN, 0},
        {3, -7, INT32_MIN, 0},  // steps clamped to 0..n-1
        {3, 99, INT32_MAX, 2},
        {INT32_MAX, 0, INT32_MIN, 0},
        {INT32_MAX, INT32_MAX - 1, INT32_MAX, INT32_MAX - 1},
        {INT32_MAX, INT32_MAX / 2, 0, INT32_MAX / 2},
        {INT32_MAX, 1, -2147483646, 1},
        {INT32_MAX, INT32_MAX - 2, 2147483645, INT32_MAX - 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StepToValue(c.step, c.steps), c.value) << c.step << " of " << c.steps;
        EXPECT_EQ(ValueToStep(c.value, c.steps), c.stepBack) << c.value << " in " << c.steps;
    }
}

// The values sit on both sides of each rounding border. For 3 steps, -1073741825 gives
// 0.4999999998 and so step 0, while the next higher value gives step 1. With fewer than 2 steps
// there is nothing to divide by, and the answer is step 0.
TEST(ControlValueTest, ReverseMappingRoundsToTheNearestStep) {
    const struct {
        int32_t steps;
        int32_t value;
        int32_t step;
    } cases[] = {
        {3, 0, 1},
        {3, -1, 1},
        {3, -1073741825, 0},  // just below the half-way value between steps 0 and 1
        {3, -1073741824, 1},  // (v + 2^31) * 2 / (2^32 - 1) = 0.5000000001
        {3, 1073741824, 2},   // 1.5000000002
        {3, 1073741823, 1},   // 1.4999999998
        {2, -1, 0},  // 0.49999999988
        {2, 0, 1},   // 0.5000000001
        {11, INT32_MAX, 10},
        {11, INT32_MIN, 0},
        {1, INT32_MAX, 0},
        {0, 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ValueToStep(c.value, c.steps), c.step) << c.value << " in " << c.steps;

    // Every step of a few n comes back from its value.
    for (int32_t steps : {2, 3, 7, 128, 1001}) {
        // Even with 1001 steps the values lie about 4.29 million apart, so rounding to a whole
        // number cannot move one to a neighbouring step. ASSERT stops at the first mismatch
        // instead of reporting hundreds.
        for (int32_t step = 0; step < steps; ++step) ASSERT_EQ(ValueToStep(StepToValue(step, steps), steps), step);
    }
}

// The text is the upper 16 bits read as a signed number, which rounds down and not towards zero:
// -1 gives "-1" and -65537 gives "-2". 0x12345678 gives 0x1234, which is 4660.
TEST(ControlValueTest, BaseValueTextIsTheUpperHalf) {
    const struct {
        int32_t value;
        const char* text;
    } cases[] = {
        {INT32_MIN, "-32768"}, {INT32_MAX, "32767"}, {0, "0"}, {0xFFFF, "0"}, {0x10000, "1"},
        {-1, "-1"}, {-65536, "-1"}, {-65537, "-2"}, {0x12345678, "4660"},
    };
    for (const auto& c : cases) {
        // Filled beforehand so that a missing terminator or an untouched buffer would show. The
        // answer is the number of characters written, without the terminator.
        char text[kBaseValueTextSize] = "garbage";
        EXPECT_EQ(BaseValueText(c.value, text, sizeof text), std::string(c.text).size());
        EXPECT_STREQ(text, c.text);
    }
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(BaseValueText(INT32_MIN, small, sizeof small), 3u);  // cut to fit, still terminated
    EXPECT_STREQ(small, "-32");
    // A size of 0 leaves no room even for the terminator, so nothing may be written and a null
    // buffer is allowed.
    EXPECT_EQ(BaseValueText(1, nullptr, 0), 0u);
}

// ---- Colours ----

TEST(ViewColoursTest, SchemesHoldTheirSixShades) {
    // Schemes are numbered 0 to 6; the numbers directly outside that range must give null and not
    // a neighbouring entry.
    ASSERT_EQ(FindColourScheme(-1), nullptr);
    ASSERT_EQ(FindColourScheme(7), nullptr);
    const struct {
        int16_t scheme;
        size_t shade;
        SRGBColour colour;
    } cases[] = {
        {0, 0, {0xDDDD, 0xDDDD, 0xDDDD}}, {0, 5, {0x2222, 0x2222, 0x2222}},
        {1, 1, {0xFFFF, 0xFFFF, 0xFFFF}}, {1, 3, {0xCCCC, 0xCCCC, 0xCCCC}},
        {2, 0, {0xFFFF, 0xCCCC, 0xCCCC}}, {2, 5, {0x6666, 0x0000, 0x0000}},
        {3, 1, {0xCCCC, 0xFFFF, 0x9999}}, {3, 3, {0x6666, 0x9999, 0x6666}},
        {4, 2, {0xDDDD, 0xDDDD, 0xDDDD}}, {4, 4, {0x7777, 0x7777, 0x7777}},
        {5, 2, {0x9999, 0xCCCC, 0xFFFF}}, {5, 5, {0x0000, 0x3333, 0x6666}},
        {6, 2, {0xCCCC, 0xCCCC, 0x6666}}, {6, 4, {0x6666, 0x6666, 0x0000}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((*FindColourScheme(c.scheme))[c.shade], c.colour) << c.scheme << "/" << c.shade;
    }
    // Light to dark: no component grows along a scheme.
    for (const auto& scheme : kColourSchemes) {
        for (size_t i = 1; i < scheme.size(); ++i) {
            // Equal neighbours are allowed, since a component may stay at its highest or lowest
            // value over several shades.
            EXPECT_LE(scheme[i].red, scheme[i - 1].red);
            EXPECT_LE(scheme[i].green, scheme[i - 1].green);
            EXPECT_LE(scheme[i].blue, scheme[i - 1].blue);
        }
    }
}

TEST(ViewColoursTest, ShadeTableOfABackground) {
    // 0xDDDD = 56797: / 11 = 5163.4 -> 5163; 0x8000 = 32768: 2978.9 -> 2979; 16: 1.45 -> 1; 5: 0.45 -> 0.
    constexpr ShadeTable table = ComputeShadeTable({0xDDDD, 0x8000, 16});
    // Each shade is a component divided by 11, rounded, and then multiplied by one of these
    // factors. Factor 11 at index 2 gives nearly the background itself, 5163 * 11 = 56793 for
    // 56797; the two before it are lighter and those after it darker, down to black.
    const uint32_t factors[kShadeCount] = {14, 12, 11, 10, 8, 7, 5, 4, 2, 1, 0, 0};
    for (size_t i = 0; i < kShadeCount; ++i) {
        // The product is formed in 32 bits and limited afterwards, because 5163 * 14 = 72282 would
        // wrap in a 16-bit component. The third component has the unit 1, so its shades are the
        // factors themselves.
        const auto clamp = [](uint32_t v) { return uint16_t(v > 65535 ? 65535 : v); };
        EXPECT_EQ(table[i], (SRGBColour{clamp(5163 * factors[i]), clamp(2979 * factors[i]), uint16_t(factors[i])})) << i;
    }
    EXPECT_EQ(table[0], (SRGBColour{65535, 41706, 14}));  // clamped
    EXPECT_EQ(table[3], (SRGBColour{51630, 29790, 10}));

    // 65535 / 11 is 5957.7 and rounds up to 5958, so even factor 11 goes past the largest
    // component and has to be limited.
    const ShadeTable white = ComputeShadeTable({0xFFFF, 0xFFFF, 0xFFFF});
    EXPECT_EQ(white[2], (SRGBColour{65535, 65535, 65535}));  // 5958 * 11 = 65538, clamped
    EXPECT_EQ(white[3], (SRGBColour{59580, 59580, 59580}));
    EXPECT_EQ(white[11], (SRGBColour{0, 0, 0}));
    // Index 9 has the factor 1 and therefore shows the rounded eleventh directly.
    EXPECT_EQ(ComputeShadeTable({5, 6, 0})[9], (SRGBColour{0, 1, 0}));  // 5/11 rounds down, 6/11 up
}

}  // namespace
