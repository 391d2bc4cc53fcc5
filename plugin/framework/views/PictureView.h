// Views that draw an icon resource, or one of three pictures from the module-wide picture cache.
#pragma once

#include <cstdint>

#include "framework/views/CustomView.h"

// The resource types of icons and pictures.
constexpr uint32_t kIconType = FourCC("ICON");
constexpr uint32_t kPictureType = FourCC("PICT");

class CIconView : public CCustomView {
public:
    CIconView();
    ~CIconView() override;

    // -1: none. The icon is read from the module's resources when drawn.
    void SetIconID(int16_t id);
    int16_t IconID() const { return fIconID; }

    void DrawContent(const Rect* area) override;

private:
    int16_t fIconID = -1;
};

// One picture resource in the cache, shared by the views that show it.
class CCachedPicture {
public:
    CCachedPicture(int16_t id, Handle picture) : fID(id), fPicture(picture) {}
    ~CCachedPicture();
    CCachedPicture(const CCachedPicture&) = delete;
    CCachedPicture& operator=(const CCachedPicture&) = delete;

    int16_t ID() const { return fID; }
    Handle Picture() const { return fPicture; }
    int32_t Uses() const { return fUses; }

private:
    friend class CCachedPictureManager;
    int16_t fID;
    Handle fPicture;
    int32_t fUses = 0;
    CCachedPicture* fNext = nullptr;
};

// The module-wide cache: made by the first picture view, gone with the last cached picture.
class CCachedPictureManager {
public:
    // The manager, made when missing.
    static CCachedPictureManager& Get();
    // The manager when it exists (null otherwise).
    static CCachedPictureManager* Existing();

    // The cached picture with the ID, loaded into a new entry when missing; its use count goes
    // up. Null when the resource cannot be loaded.
    CCachedPicture* Acquire(int16_t id);
    // One use fewer; at 0 the entry goes, and with the last entry the manager.
    static void Release(CCachedPicture* picture);
    int32_t EntryCount() const;

private:
    CCachedPictureManager() = default;
    ~CCachedPictureManager() = default;

    CCachedPicture* fFirst = nullptr;
};

class CPictureView : public CCustomView {
public:
    // Picture slots.
    static constexpr int16_t kNormal = 0;
    static constexpr int16_t kClicked = 1;
    static constexpr int16_t kDisabled = 2;
    // A slot's companion picture has the ID + this.
    static constexpr int16_t kCompanionOffset = 10000;

    CPictureView();
    ~CPictureView() override;

    // CCustomView: pairs of "normal", "clicked" or "disabled" and a picture ID (or a string,
    // accepted and ignored).
    void Configure(views::CArgumentReader& lists) override;
    void DrawContent(const Rect* area) override;

    // Slot 0 normal, 1 clicked, 2 disabled (another slot throws -7400); the ID -1 releases the
    // slot and its companion.
    void SetPicture(int16_t slot, int16_t id);
    // The slot's picture ID, -1 when none is held; and its companion's.
    int16_t PictureID(int16_t slot) const;
    int16_t CompanionID(int16_t slot) const;
    // The slot drawn now: disabled when not enabled and one is set, else clicked when highlighted
    // and one is set, else normal.
    int16_t CurrentSlot();

private:
    static constexpr int kSlots = 3;
    CCachedPicture* fPictures[kSlots] = {};
    CCachedPicture* fCompanions[kSlots] = {};
};
