#pragma once
// Stand-in of the phone's Bluetooth LE central framework.
#include "CoreBluetooth/CBCentralManager.h"
#include "CoreBluetooth/CBPeripheral.h"
#include "CoreBluetooth/CBTypes.h"
#include "CoreBluetooth/CBUUID.h"
