/*
 * Stands in for the SMC controller in tests: a test fills the key table and the canned return
 * codes, hands the object to the code that reads keys, then inspects what was called. Each service
 * or struct call appends a word to one event string, and struct calls also keep a copy of their
 * input record. Replies are built from the first table entry whose encoded key matches the
 * request.
 */
#pragma once

// A controller that answers from a table and records every call, for the reader's tests.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "native/smc_protocol.h"

namespace tallyforge::native::testing_support {

// One table entry, with a failure switch at two levels for each command. A Return value other than
// success makes the call itself fail and no reply is written; a Result value travels inside a
// reply whose call succeeded.
struct FakeKey {
    std::string key;
    std::string type = "sp78";
    std::vector<std::uint8_t> bytes;
    std::uint32_t size = 0;  // reported by key info; 0 = bytes.size()
    int infoReturn = kTFReturnSuccess;
    std::uint8_t infoResult = kTFSMCResultSuccess;
    int readReturn = kTFReturnSuccess;
    std::uint8_t readResult = kTFSMCResultSuccess;
};

struct FakeCall {
    TFConnection connection;
    std::uint32_t selector;
    std::size_t inputSize;
    std::size_t outputSize;
    TFSMCKeyData input;
};

// True when every byte outside the fields the reader may set is zero.
inline bool reservedBytesAreZero(const TFSMCKeyData& record) {
    TFSMCKeyData copy;
    // Copies the raw bytes, so padding is compared as well; a plain assignment need not carry it
    // over. The copy also lets the permitted fields be cleared without touching the recorded call.
    std::memcpy(&copy, &record, sizeof copy);
    copy.key = 0;
    copy.dataSize = 0;
    copy.command = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&copy);
    for (std::size_t i = 0; i < sizeof copy; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

class FakeSMCController final : public TFSMCController {
public:
    std::vector<FakeKey> keys;
    TFService service = 7;
    int openReturn = kTFReturnSuccess;
    TFConnection connectionToGive = 42;
    std::vector<FakeCall> calls;
    std::string events;  // "match open release 9:TC0P 5:TC0P close"

    void add(FakeKey key) { keys.push_back(std::move(key)); }

    TFService matchService() override {
        note("match");
        return service;
    }
    int openService(TFService s, TFConnection* connection) override {
        note("open");
        if (s != service) return kTFReturnBadArgument;
        // On failure the caller's connection variable keeps its old value.
        if (openReturn == kTFReturnSuccess) *connection = connectionToGive;
        return openReturn;
    }
    void releaseService(TFService) override { note("release"); }
    void closeConnection(TFConnection connection) override {
        note(connection == connectionToGive ? "close" : "close(wrong connection)");
    }

    int callStructMethod(TFConnection connection, std::uint32_t selector, const void* input,
                         std::size_t inputSize, void* output, std::size_t* outputSize) override {
        // Takes the output size as the caller passed it in, before the end of this method
        // overwrites it. The connection is recorded here but does not affect the reply.
        FakeCall call{connection, selector, inputSize, *outputSize, {}};
        // Copies a whole record whatever inputSize says, so input must point to a full
        // TFSMCKeyData.
        std::memcpy(&call.input, input, sizeof call.input);
        calls.push_back(call);
        char name[5];
        TFDecodeSMCType(call.input.key, name);
        note(std::to_string(call.input.command) + ":" + name);

        TFSMCKeyData reply;
        std::memset(&reply, 0xEE, sizeof reply);  // garbage where the reader must not look
        // This stands for an unknown key and for a command other than the two handled below.
        reply.result = kTFSMCResultKeyNotFound;
        const FakeKey* key = find(call.input.key);
        if (key != nullptr && call.input.command == kTFSMCReadKeyInfo) {
            // The call is already recorded by now, but output and *outputSize stay as the caller
            // left them.
            if (key->infoReturn != kTFReturnSuccess) return key->infoReturn;
            reply.result = key->infoResult;
            reply.dataSize = key->size != 0 ? key->size : static_cast<std::uint32_t>(key->bytes.size());
            reply.dataType = TFEncodeSMCKey(key->type.c_str());
        } else if (key != nullptr && call.input.command == kTFSMCReadBytes) {
            if (key->readReturn != kTFReturnSuccess) return key->readReturn;
            reply.result = key->readResult;
            std::memset(reply.bytes, 0, sizeof reply.bytes);
            // At most 32 bytes are copied; after a shorter value the cleared bytes read as zero,
            // not as 0xEE.
            std::memcpy(reply.bytes, key->bytes.data(), std::min<std::size_t>(key->bytes.size(), 32));
        }
        std::memcpy(output, &reply, sizeof reply);
        *outputSize = sizeof reply;
        return kTFReturnSuccess;
    }

private:
    void note(const std::string& event) { events += events.empty() ? event : " " + event; }
    const FakeKey* find(std::uint32_t code) const {
        for (const FakeKey& key : keys) {
            if (TFEncodeSMCKey(key.key.c_str()) == code) return &key;
        }
        return nullptr;
    }
};

}  // namespace tallyforge::native::testing_support
