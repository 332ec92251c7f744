#pragma once
// Stand-in of the phone's NFC framework: the NDEF reader session.
#include "Platform/CoreNFC/NFCNDEFReaderSession.h"
#include "Platform/CoreNFC/NFCSimulation.h"
