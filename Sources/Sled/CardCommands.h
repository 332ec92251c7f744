#pragma once
// The card commands the card formats use, as the sled library's facade
// offers them; TavrixCardCommands passes them to the facade. The formats take
// this rather than the facade so that they can be driven by any card (the
// fuzz targets give them card memory of their own).
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Tavrix/Library/misc/LibError.h"

class Tavrix;

class CardCommands {
public:
    using Bytes = std::vector<std::uint8_t>;
    virtual ~CardCommands() = default;

    virtual bool mfAuthByKey(int cardIndex, char type, int address, const std::optional<Bytes>& key,
                             LibError* error) = 0;
    virtual std::optional<Bytes> mfRead(int cardIndex, int address, int length, LibError* error) = 0;
    virtual int mfWrite(int cardIndex, int address, const std::optional<Bytes>& data, LibError* error) = 0;
    virtual std::optional<Bytes> iso15693Read(int cardIndex, int startBlock, int length, LibError* error) = 0;
    virtual int iso15693Write(int cardIndex, int startBlock, const std::optional<Bytes>& data, LibError* error) = 0;
    virtual std::optional<Bytes> iso15693GetBlocksSecurityStatus(int cardIndex, int startBlock, int nBlocks,
                                                                 LibError* error) = 0;
    virtual bool iso15693LockBlock(int cardIndex, int block, LibError* error) = 0;
};

class TavrixCardCommands : public CardCommands {
public:
    explicit TavrixCardCommands(std::shared_ptr<Tavrix> facade) : facade_(std::move(facade)) {}

    bool mfAuthByKey(int cardIndex, char type, int address, const std::optional<Bytes>& key, LibError* error) override;
    std::optional<Bytes> mfRead(int cardIndex, int address, int length, LibError* error) override;
    int mfWrite(int cardIndex, int address, const std::optional<Bytes>& data, LibError* error) override;
    std::optional<Bytes> iso15693Read(int cardIndex, int startBlock, int length, LibError* error) override;
    int iso15693Write(int cardIndex, int startBlock, const std::optional<Bytes>& data, LibError* error) override;
    std::optional<Bytes> iso15693GetBlocksSecurityStatus(int cardIndex, int startBlock, int nBlocks,
                                                         LibError* error) override;
    bool iso15693LockBlock(int cardIndex, int block, LibError* error) override;

private:
    std::shared_ptr<Tavrix> facade_;
};
