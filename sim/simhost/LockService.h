// The stand-in's lock service, the object that gestalt 'pisi' answers.
#pragma once

#include "Engine.h"

namespace simhost {

SPILockService* LockServiceObject();

}  // namespace simhost
