#pragma once
// Stand-in of the phone's NFC framework: the NDEF reader session.
#include "CoreNFC/NFCNDEFReaderSession.h"
#include "CoreNFC/NFCSimulation.h"
