#pragma once
// The External Accessory stand-in: accessory manager, accessories, sessions
// with their byte streams, and the simulator's side of an accessory.
#include "ExternalAccessory/AccessoryLink.h"
#include "ExternalAccessory/EAAccessory.h"
#include "ExternalAccessory/EAAccessoryManager.h"
#include "ExternalAccessory/EASession.h"
#include "ExternalAccessory/Stream.h"
