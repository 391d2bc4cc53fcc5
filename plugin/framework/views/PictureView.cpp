/*
 * Draws icons and pictures from the module's resources. An icon is fetched for each draw, while
 * pictures go through one shared list of counted entries, so views with the same ID use one
 * handle. SetPicture trades the old entries of a slot for new ones, DrawContent picks a slot by
 * the view's state, and the destructor gives back what is held. Each successful Acquire needs one
 * Release, since the last one frees the entry and, with the last entry, the manager.
 */
#include "framework/views/PictureView.h"

#include "base/CORBError.h"

using namespace views;

namespace {

CCachedPictureManager* sManager = nullptr;

// Enumeration values of the picture state keywords.
constexpr int32_t kNormalKeyword = 9;
constexpr int32_t kClickedKeyword = 10;
constexpr int32_t kDisabledKeyword = 11;

}  // namespace

// ---- CIconView ----------------------------------------------------------------------------------

CIconView::CIconView() = default;
CIconView::~CIconView() = default;

void CIconView::SetIconID(int16_t id) { fIconID = id; }

// The icon is read for each draw and released after it: a resource handle is shared by everyone
// who gets it, so two icon views of one ID must not each hold (and release) it.
void CIconView::DrawContent(const Rect* area) {
    CCustomView::DrawContent(area);
    if (fPort == nullptr || fIconID == -1) return;
    Handle icon = GetModuleResource(kIconType, fIconID);
    if (icon == nullptr) return;
    CorvPlotIcon(&fFrame, icon);
    CorvReleaseResource(icon);
}

// ---- The picture cache --------------------------------------------------------------------------

CCachedPicture::~CCachedPicture() {
    if (fPicture != nullptr) CorvReleaseResource(fPicture);
}

// Made on demand and meant to be followed by Acquire, which removes an empty manager again when
// its load fails.
CCachedPictureManager& CCachedPictureManager::Get() {
    if (sManager == nullptr) sManager = new CCachedPictureManager;
    return *sManager;
}

CCachedPictureManager* CCachedPictureManager::Existing() { return sManager; }

// Searches the list by ID and loads on a miss. When it returns null the manager may have deleted
// itself, so a caller must go through Get again rather than keep the reference.
CCachedPicture* CCachedPictureManager::Acquire(int16_t id) {
    CCachedPicture* picture = fFirst;
    while (picture != nullptr && picture->fID != id) picture = picture->fNext;
    if (picture == nullptr) {
        Handle resource = id != -1 ? GetModuleResource(kPictureType, id) : nullptr;
        if (resource == nullptr) {
            // The manager lives only while it holds pictures.
            if (fFirst == nullptr && sManager == this) {
                sManager = nullptr;
                delete this;
            }
            return nullptr;
        }
        picture = new CCachedPicture(id, resource);
        picture->fNext = fFirst;
        fFirst = picture;
    }
    ++picture->fUses;
    return picture;
}

// Static because it may delete the manager itself. A null picture is ignored, so empty slots can
// be passed in.
void CCachedPictureManager::Release(CCachedPicture* picture) {
    if (picture == nullptr || sManager == nullptr) return;
    if (--picture->fUses > 0) return;
    CCachedPicture** link = &sManager->fFirst;
    while (*link != nullptr && *link != picture) link = &(*link)->fNext;
    if (*link == picture) *link = picture->fNext;
    delete picture;
    if (sManager->fFirst == nullptr) {
        delete sManager;
        sManager = nullptr;
    }
}

int32_t CCachedPictureManager::EntryCount() const {
    int32_t count = 0;
    for (const CCachedPicture* p = fFirst; p != nullptr; p = p->fNext) ++count;
    return count;
}

// ---- CPictureView -------------------------------------------------------------------------------

CPictureView::CPictureView() = default;

CPictureView::~CPictureView() {
    for (int slot = 0; slot < kSlots; ++slot) {
        CCachedPictureManager::Release(fPictures[slot]);
        CCachedPictureManager::Release(fCompanions[slot]);
    }
}

void CPictureView::SetPicture(int16_t slot, int16_t id) {
    if (slot < kNormal || slot > kDisabled) throw CORBError(kMalformed);
    // The old pair goes before the new one comes, so setting the ID already held may unload and
    // reload the picture.
    CCachedPictureManager::Release(fPictures[slot]);
    CCachedPictureManager::Release(fCompanions[slot]);
    fPictures[slot] = nullptr;
    fCompanions[slot] = nullptr;
    if (id == -1) return;
    fPictures[slot] = CCachedPictureManager::Get().Acquire(id);
    // The companion is optional: its slot stays null when it cannot be loaded or its ID would
    // overflow. ID 128 looks for 10128; above 22767 none is tried.
    if (fPictures[slot] != nullptr && id <= INT16_MAX - kCompanionOffset)
        fCompanions[slot] = CCachedPictureManager::Get().Acquire(int16_t(id + kCompanionOffset));
}

int16_t CPictureView::PictureID(int16_t slot) const {
    if (slot < kNormal || slot > kDisabled || fPictures[slot] == nullptr) return -1;
    return fPictures[slot]->ID();
}

int16_t CPictureView::CompanionID(int16_t slot) const {
    if (slot < kNormal || slot > kDisabled || fCompanions[slot] == nullptr) return -1;
    return fCompanions[slot]->ID();
}

// An empty slot falls through: a disabled view without a disabled picture can still show the
// clicked one when highlighted.
int16_t CPictureView::CurrentSlot() {
    if (!IsEnabled() && fPictures[kDisabled] != nullptr) return kDisabled;
    if (fHighlighted && fPictures[kClicked] != nullptr) return kClicked;
    return kNormal;
}

void CPictureView::Configure(CArgumentReader& lists) {
    CCustomView::Configure(lists);
    CArgumentReader list = lists.TakeList();
    // Pairs take effect as they are read: a repeated keyword replaces the earlier picture, and a
    // malformed pair leaves those before it set.
    while (!list.AtEnd()) {
        int16_t slot = kNormal;
        switch (list.TakeEnumeration()) {
            case kNormalKeyword: slot = kNormal; break;
            case kClickedKeyword: slot = kClicked; break;
            case kDisabledKeyword: slot = kDisabled; break;
            default: throw CORBError(kMalformed);
        }
        if (list.NextIs(kString)) {
            list.TakeString();  // a picture by name is not looked up
            continue;
        }
        const int32_t id = list.TakeInteger();
        if (id < INT16_MIN || id > INT16_MAX) throw CORBError(kMalformed);
        SetPicture(slot, int16_t(id));
    }
}

void CPictureView::DrawContent(const Rect* area) {
    CCustomView::DrawContent(area);
    if (fPort == nullptr) return;
    CCachedPicture* picture = fPictures[CurrentSlot()];
    // The picture is scaled to the frame; an empty slot leaves just the background.
    if (picture != nullptr) CorvDrawPicture(picture->Picture(), &fFrame);
}
