#pragma once
// The qRF UHF reader library: packet codec and the reader object.
#include "Quorvel/IOBuffer.h"
#include "Quorvel/ParsedTagList.h"
#include "Quorvel/QVPacketBuilder.h"
#include "Quorvel/QVPacketReader.h"
#include "Quorvel/QVProtocol.h"
#include "Quorvel/QVResponseParser.h"
#include "Quorvel/QuorvelRfidClass.h"
#include "Quorvel/TagRecord.h"
