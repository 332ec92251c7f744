#include "Sources/Sled/CardCommands.h"

#include "Tavrix/Library/facade/Tavrix.h"

bool TavrixCardCommands::mfAuthByKey(int cardIndex, char type, int address, const std::optional<Bytes>& key,
                                     LibError* error) {
    return facade_->mfAuthByKey(cardIndex, type, address, key, error);
}

std::optional<CardCommands::Bytes> TavrixCardCommands::mfRead(int cardIndex, int address, int length, LibError* error) {
    return facade_->mfRead(cardIndex, address, length, error);
}

int TavrixCardCommands::mfWrite(int cardIndex, int address, const std::optional<Bytes>& data, LibError* error) {
    return facade_->mfWrite(cardIndex, address, data, error);
}

std::optional<CardCommands::Bytes> TavrixCardCommands::iso15693Read(int cardIndex, int startBlock, int length,
                                                                    LibError* error) {
    return facade_->iso15693Read(cardIndex, startBlock, length, error);
}

int TavrixCardCommands::iso15693Write(int cardIndex, int startBlock, const std::optional<Bytes>& data,
                                      LibError* error) {
    return facade_->iso15693Write(cardIndex, startBlock, data, error);
}

std::optional<CardCommands::Bytes> TavrixCardCommands::iso15693GetBlocksSecurityStatus(int cardIndex, int startBlock,
                                                                                       int nBlocks, LibError* error) {
    return facade_->iso15693GetBlocksSecurityStatus(cardIndex, startBlock, nBlocks, error);
}

bool TavrixCardCommands::iso15693LockBlock(int cardIndex, int block, LibError* error) {
    return facade_->iso15693LockBlock(cardIndex, block, error);
}
