// The installer launcher's application object: all of its work happens during initialisation,
// and it opens no window, so the program ends right after.
#pragma once

#include "Application.h"

class CBitpickApp : public CApplication {
protected:
    bool OnInitialise() override;
};
