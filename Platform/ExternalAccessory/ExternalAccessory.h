#pragma once
// The External Accessory stand-in: accessory manager, accessories, sessions
// with their byte streams, and the simulator's side of an accessory.
#include "Platform/ExternalAccessory/AccessoryLink.h"
#include "Platform/ExternalAccessory/EAAccessory.h"
#include "Platform/ExternalAccessory/EAAccessoryManager.h"
#include "Platform/ExternalAccessory/EASession.h"
#include "Platform/ExternalAccessory/Stream.h"
