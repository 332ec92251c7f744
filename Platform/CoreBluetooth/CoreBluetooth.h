#pragma once
// Stand-in of the phone's Bluetooth LE central framework.
#include "Platform/CoreBluetooth/CBCentralManager.h"
#include "Platform/CoreBluetooth/CBPeripheral.h"
#include "Platform/CoreBluetooth/CBTypes.h"
#include "Platform/CoreBluetooth/CBUUID.h"
