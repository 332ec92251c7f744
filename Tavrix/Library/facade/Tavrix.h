#pragma once
// The facade of the sled library: the one object through which the plug-in
// uses a sled. It is the sled component's delegate, derives the library's
// connection state from it and relays events to its own delegates
// (TavrixDelegate, held weakly), on the main thread.
//
// Commands run on the caller's thread and reach the sled only while it is
// connected; otherwise they fail with -20 "No device connected".
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Tavrix/Library/facade/TVFinancialCardInfo.h"
#include "Tavrix/Library/facade/TVWeakDelegate.h"
#include "Tavrix/Library/facade/TavrixInfo.h"
#include "Tavrix/Library/link/TVConnState.h"
#include "Tavrix/Library/link/VardaDelegate.h"
#include "Tavrix/Library/misc/LibError.h"

class Varda;

class Tavrix : public VardaDelegate {
public:
    static Tavrix& sharedDevice();
    static std::shared_ptr<Tavrix> sharedPointer();

    static constexpr int kFeatureCount = 17;

    // Delegates.
    void addDelegate(const std::shared_ptr<TavrixDelegate>& object);
    void setDelegate(const std::shared_ptr<TavrixDelegate>& object);
    std::shared_ptr<TavrixDelegate> delegate() const;

    // Connection. connect() returns at once; the outcome arrives as
    // connectionState() on the main thread.
    void connect();
    void disconnect();
    bool isPresent(int type) const;
    TVConnState connstate() const { return connstate_; }
    int sdkVersion() const { return 202; }

    // Device information.
    std::optional<TavrixInfo> getConnectedDeviceInfo(int type, LibError* error) const;
    int connectionType() const;
    std::optional<std::string> deviceName() const;
    std::optional<std::string> deviceModel() const;
    std::optional<std::string> firmwareRevision() const;
    std::optional<std::string> hardwareRevision() const;
    std::optional<std::string> serialNumber() const;
    int getSupportedFeature(int feature, LibError* error) const;

    // Barcode engine.
    bool barcodeStartScan(LibError* error);
    bool barcodeStopScan(LibError* error);
    bool barcodeSetScanBeep(bool enabled, int volume, const std::int32_t* beepData, int length, LibError* error);
    bool barcodeSetScanMode(int mode, LibError* error);
    bool barcodeSetTypeMode(int mode, LibError* error);
    bool barcodeOpticonSetInitString(const std::optional<std::string>& text, LibError* error);
    int barcodeTypeMode() const { return barcodeTypeMode_; }
    int barcodeScanMode() const { return barcodeScanMode_; }

    // Stripe data. A swipe reaches the delegates as plain tracks, or as an
    // encrypted block when the library cannot read it itself.
    std::optional<TVFinancialCardInfo> msExtractFinancialCard(const std::optional<std::string>& track1,
                                                              const std::optional<std::string>& track2) const;
    std::optional<std::map<std::string, std::string>> msProcessFinancialCard(
        const std::optional<std::string>& track1, const std::optional<std::string>& track2) const;
    bool magneticCardDataWithSource(const Text& t1, const Text& t2, const Text& t3, int source) override;
    // Plain track data split by its markers (or a JIS track) to the delegates.
    void processPlainCardData(std::span<const std::uint8_t> data, int source);
    // The plain track data of a block encrypted with the head's built-in key
    // for the algorithm (2: AES, with `key`; 7: triple DES, with the library's
    // own setting), or none.
    std::optional<Bytes> decryptDummyData(int encryption, std::span<const std::uint8_t> block,
                                          std::span<const std::uint8_t> key) const;

    // Encrypted head.
    bool emsrSetActiveHead(int head, LibError* error);
    bool emsrGetKeyVersion(int keyID, std::uint32_t* keyVersion, LibError* error);
    bool emsrLoadKey(std::span<const std::uint8_t> keyData, LibError* error);
    // Params may hold "keyID" (replaces the key id) and "includeSentinels".
    bool emsrSetEncryption(int encryption, int keyID, const std::optional<std::map<std::string, std::string>>& params,
                           LibError* error);
    bool emsrIncludeSentinels() const { return emsrIncludeSentinels_; }
    int encryptionAlgorithm() const { return encryptionAlgorithm_; }
    int emsrAlgorithm() const { return emsrAlgorithm_; }
    int emsrKeyID() const { return emsrKeyID_; }

    // RF field and cards (Tavrix_RF.cpp). The field and the card release go
    // to the sled; the card commands name the card by its index.
    bool rfInit(int supportedCards, LibError* error);
    bool rfInit(int supportedCards, int fieldGain, LibError* error);
    bool rfClose(LibError* error);
    // Answers at once; a poll on a global queue then waits for the card to
    // leave and reports rfCardRemoved.
    bool rfRemoveCard(int cardIndex, LibError* error);
    bool rfResumeCardDetection(int cardIndex, LibError* error);
    bool removalPollRunning() const { return resumeInProgress_; }
    std::optional<Bytes> iso14GetATS(int cardIndex, LibError* error);
    bool mfAuthByKey(int cardIndex, char type, int address, const std::optional<Bytes>& key, LibError* error);
    std::optional<Bytes> mfRead(int cardIndex, int address, int length, LibError* error);
    int mfWrite(int cardIndex, int address, const std::optional<Bytes>& data, LibError* error);
    std::optional<Bytes> iso15693Read(int cardIndex, int startBlock, int length, LibError* error);
    int iso15693Write(int cardIndex, int startBlock, const std::optional<Bytes>& data, LibError* error);
    std::optional<Bytes> iso15693GetBlocksSecurityStatus(int cardIndex, int startBlock, int nBlocks, LibError* error);
    bool iso15693LockBlock(int cardIndex, int block, LibError* error);

    // From the sled component.
    bool connectionState(int state) override;
    bool deviceFeatureSupported(int feature, int value) override;
    bool tavrix_debug(const std::string& text, int source) override;
    bool tavrix_emv2Event(const Bytes& data) override;
    bool tavrix_barcodeData(const Bytes& barcode) override;
    bool vardaButtonPressed(int button) override;
    bool vardaButtonReleased(int button) override;
    bool magneticCardData(const Text& t1, const Text& t2, const Text& t3) override;
    bool magneticJISCardData(const std::string& data) override;
    bool magneticCardRawData(const Bytes& data) override;
    bool tavrix_magneticCardEncryptedData(int encryption, int tracks, const Bytes& data, const Text& track1masked,
                                          const Text& track2masked, const Text& track3, int source) override;
    bool rfCardDetected(int cardIndex, const TVRFCardInfo& info) override;
    bool rfCardRemoved(int cardIndex) override;

    // Sends `send` to every delegate, walking the list by index (it may
    // change meanwhile); an exception of one delegate is dropped.
    template <typename F>
    void forEachDelegate(F&& send) const;

    // The connection pattern last announced ("" before the first).
    std::string currentConnState() const;

    Tavrix(const Tavrix&) = delete;
    Tavrix& operator=(const Tavrix&) = delete;
    ~Tavrix() override = default;

private:
    Tavrix() = default;
    void init(const std::shared_ptr<Tavrix>& self);
    // The connection-state update for the sled component's current state,
    // or for the state one of its changes made.
    void setConnState();
    void setConnState(TVConnState state);
    void notifySupportedFeatures();
    void scheduleFeatureAnnouncement();
    bool sledServes() const;
    void noDevice(LibError* error) const;

    std::shared_ptr<Varda> varda_;
    mutable std::mutex lock_;  // the delegate list, the pattern and the feature cache
    std::vector<TVWeakDelegate> delegates_;
    std::atomic<TVConnState> connstate_{TVConnState::Disconnected};
    std::atomic<int> activeDeviceType_{-1};
    std::string currentConnState_;
    std::atomic<bool> disableConnState_{false};
    std::array<int, kFeatureCount> supporteFeatures_{};
    std::array<bool, kFeatureCount> supporteFeaturesDirty_{};
    std::atomic<int> barcodeTypeMode_{1};
    std::atomic<int> barcodeScanMode_{0};
    std::atomic<bool> emsrIncludeSentinels_{true};
    std::atomic<int> emsrAlgorithm_{2};
    std::atomic<int> emsrKeyID_{1};
    std::atomic<int> encryptionAlgorithm_{0};
    std::atomic<bool> resumeInProgress_{false};
};

template <typename F>
void Tavrix::forEachDelegate(F&& send) const {
    for (std::size_t i = 0;; ++i) {
        std::shared_ptr<TavrixDelegate> object;
        {
            std::lock_guard guard(lock_);
            if (i >= delegates_.size()) return;
            object = delegates_[i].delegate();
        }
        if (!object) continue;
        try {
            send(*object);
        } catch (...) {
            // Dropped; the walk goes on with the next delegate.
        }
    }
}
