#pragma once
// The encrypted magnetic head's command layer: head packets carried inside
// sled commands through a registered transport.
//
//   offset 0  command
//   offset 1  status (0 in a request; in a reply 0 or the head's error status)
//   offset 2  payload length, big-endian
//   offset 4  payload (at most 508 bytes)
//
// Functions answer 0 (or a length) for success and a negative code of the
// library's error table otherwise. Head commands are serialised by the layer
// (one lock around each whole exchange), and the packet buffer is cleared
// before each request and wiped after each reply, so that no reply is read
// from an earlier one's bytes and no key block stays in it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// Sends a head packet and writes the reply (at most `replyCapacity` bytes);
// answers the reply length or a negative value.
using EmsrTransport = std::function<int(std::span<const std::uint8_t> request, std::uint8_t* reply,
                                        std::size_t replyCapacity, int timeoutMs)>;

constexpr std::size_t kEmsrPacketSize = 512;
constexpr std::size_t kEmsrMaxPayload = kEmsrPacketSize - 4;

// Registers a transport for an owner (at most 10; further ones are ignored).
void emsrSetCallbacks(const void* owner, EmsrTransport transport);
// One exchange; on success the reply payload is given out and its length answered.
int emsrSendCommand(const void* owner, std::uint8_t command, std::span<const std::uint8_t> payload,
                    std::vector<std::uint8_t>* replyPayload);
int emsrGetFirmwareVersion(const void* owner, int* version);
// The masked-data record of the last swipe, followed by a 0 byte; -7 without
// sending on a head whose firmware is below 214.
int emsrGetMaskedData(const void* owner, std::vector<std::uint8_t>* out);
// The version of a stored key (0 for none), big-endian at reply bytes 2 to 5.
int emsrGetKeyVersion(const void* owner, int keyID, std::uint32_t* keyVersion);
// Sends a prepared key-load block (its first byte the sub-command 0x2B).
int emsrLoadKey(const void* owner, std::span<const std::uint8_t> block);
// The algorithm and key id (left out when -1) the head encrypts with; when
// the head refuses, sent once more with the algorithm alone.
int emsrSetEncryption(const void* owner, int algorithm, int keyID, std::span<const std::uint8_t> params);
// The head firmware version of the last successful firmware-version command.
int emsrFirmwareVersion();
// Forgets every transport (tests).
void emsrResetCallbacks();
