// Banded regions: every operation cuts both regions at the union of their band edges, combines
// the spans of each slice and merges neighbouring slices with equal spans.
#include <algorithm>
#include <climits>

#include "ToolboxState.h"

namespace simhost::toolbox {

namespace {

using Spans = std::vector<std::pair<int32_t, int32_t>>;

// The spans of the band covering row y, or null.
const Spans* SpansAt(const std::vector<Region::Band>& bands, int32_t y) {
    // Bands are sorted and disjoint, so their bottoms ascend and a binary search works. The search
    // stops at the first band that ends below row y.
    const auto it = std::upper_bound(bands.begin(), bands.end(), y,
                                     [](int32_t row, const Region::Band& b) { return row < b.bottom; });
    // The band found may still start below y, when y falls in a gap. With bands [0, 10) and [20,
    // 30), y = 10 skips the first band, because its bottom is outside, and finds the second, whose
    // top 20 is past 10, so the answer is null.
    return (it != bands.end() && it->top <= y) ? &it->spans : nullptr;
}

// A point x is inside the result when (in a, in b) satisfies the operation.
Spans CombineSpans(const Spans* a, const Spans* b, bool (*keep)(bool, bool)) {
    // An absent band counts as one without spans, so a slice covered by only one region goes
    // through the same code as a slice covered by both.
    static const Spans kNone;
    const Spans& sa = a ? *a : kNone;
    const Spans& sb = b ? *b : kNone;
    std::vector<int32_t> edges;
    edges.reserve(2 * (sa.size() + sb.size()));
    for (const auto& s : sa) edges.insert(edges.end(), {s.first, s.second});
    for (const auto& s : sb) edges.insert(edges.end(), {s.first, s.second});
    std::sort(edges.begin(), edges.end());
    // Between two neighbouring edges neither input changes, so testing the left edge decides the
    // whole piece. Duplicates have to go, or they would make pieces of zero width.
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    auto inside = [](const Spans& spans, int32_t x) {
        for (const auto& s : spans)
            if (x >= s.first && x < s.second) return true;
        return false;
    };
    Spans out;
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        const int32_t x = edges[i];
        if (!keep(inside(sa, x), inside(sb, x))) continue;
        // Pieces that touch are joined, which keeps the spans non-touching as Region requires. For
        // [0, 10) and [5, 15) the edges are 0, 5, 10, 15: a union grows one span to [0, 15), an
        // intersection keeps [5, 10) and a difference keeps [0, 5).
        if (!out.empty() && out.back().second == x)
            out.back().second = edges[i + 1];
        else
            out.emplace_back(x, edges[i + 1]);
    }
    return out;
}

}  // namespace

Region::Region(const Box& box) {
    // An empty box adds no band, since a band must hold at least one span of positive width.
    if (!box.Empty()) bands_.push_back(Band{box.top, box.bottom, {{box.left, box.right}}});
}

Box Region::Bounds() const {
    if (bands_.empty()) return Box{};
    // The vertical limits come straight from the band order, but any band may reach furthest left
    // or right, so those limits start inverted and are narrowed band by band. Calling front() and
    // back() on the spans relies on no band being without spans.
    Box b{INT32_MAX, bands_.front().top, INT32_MIN, bands_.back().bottom};
    for (const auto& band : bands_) {
        b.left = std::min(b.left, band.spans.front().first);
        b.right = std::max(b.right, band.spans.back().second);
    }
    return b;
}

bool Region::Contains(int32_t x, int32_t y) const {
    const Spans* spans = SpansAt(bands_, y);
    if (spans == nullptr) return false;
    for (const auto& s : *spans)
        if (x >= s.first && x < s.second) return true;
    return false;
}

Region Region::Offset(int32_t dx, int32_t dy) const {
    Region r = *this;
    // One shift for all edges keeps order, gaps and touching bands as they were, so the result is
    // in the unique form without another pass through Combine.
    for (auto& band : r.bands_) {
        band.top += dy;
        band.bottom += dy;
        for (auto& s : band.spans) {
            s.first += dx;
            s.second += dx;
        }
    }
    return r;
}

std::vector<Box> Region::Boxes() const {
    std::vector<Box> boxes;
    for (const auto& band : bands_)
        for (const auto& s : band.spans) boxes.push_back(Box{s.first, band.top, s.second, band.bottom});
    return boxes;
}

bool Region::operator==(const Region& other) const {
    if (bands_.size() != other.bands_.size()) return false;
    // Comparing band by band is enough only because the form is unique; code that builds bands
    // must keep merging them, or equal sets would compare unequal.
    for (size_t i = 0; i < bands_.size(); ++i)
        if (bands_[i].top != other.bands_[i].top || bands_[i].bottom != other.bands_[i].bottom ||
            bands_[i].spans != other.bands_[i].spans)
            return false;
    return true;
}

Region Region::Combine(const Region& a, const Region& b, Op op) {
    // All three operations give false for a point in neither region, so gaps between bands stay
    // out of the result.
    bool (*keep)(bool, bool) = nullptr;
    switch (op) {
        case Op::Union: keep = [](bool x, bool y) { return x || y; }; break;
        case Op::Sect: keep = [](bool x, bool y) { return x && y; }; break;
        case Op::Diff: keep = [](bool x, bool y) { return x && !y; }; break;
    }
    std::vector<int32_t> rows;
    for (const auto* r : {&a, &b})
        for (const auto& band : r->bands_) rows.insert(rows.end(), {band.top, band.bottom});
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    Region out;
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
        // No band starts or ends inside a slice, so its top row stands for all its rows.
        Spans spans = CombineSpans(SpansAt(a.bands_, rows[i]), SpansAt(b.bands_, rows[i]), keep);
        if (spans.empty()) continue;
        // Merging needs both contact and equal spans. Boxes with the same left and right over rows
        // 0 to 10 and 10 to 20 unite into one band 0 to 20; with a gap between them the bottom
        // differs from rows[i] and two bands remain.
        if (!out.bands_.empty() && out.bands_.back().bottom == rows[i] && out.bands_.back().spans == spans)
            out.bands_.back().bottom = rows[i + 1];
        else
            out.bands_.push_back(Band{rows[i], rows[i + 1], std::move(spans)});
    }
    return out;
}

Region Region::Union(const Region& a, const Region& b) { return Combine(a, b, Op::Union); }
Region Region::Sect(const Region& a, const Region& b) {
    // Two rectangles (a clip and a port, every drawing call): their overlap, as Combine makes it.
    if (a.bands_.size() == 1 && b.bands_.size() == 1 && a.bands_[0].spans.size() == 1 &&
        b.bands_[0].spans.size() == 1) {
        const Band& x = a.bands_[0];
        const Band& y = b.bands_[0];
        // Rectangles that do not meet give a box whose right is not past its left, or whose bottom
        // is not past its top, and the constructor turns that into the empty region.
        return Region(Box{std::max(x.spans[0].first, y.spans[0].first), std::max(x.top, y.top),
                          std::min(x.spans[0].second, y.spans[0].second), std::min(x.bottom, y.bottom)});
    }
    return Combine(a, b, Op::Sect);
}
Region Region::Diff(const Region& a, const Region& b) { return Combine(a, b, Op::Diff); }

}  // namespace simhost::toolbox
