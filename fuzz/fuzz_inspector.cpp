// libFuzzer target for the inspector's whole path for one file: the octets
// after the first two are a file's contents, read as the command line reads
// them (inputsOf: DER or PEM, certificate or request, every PEM block) and
// each input found goes through inspectInput, as main() sends it. The
// renderings go to standard output and the failure lines to standard error;
// fuzz_inspector.options has libFuzzer discard both.
//   octet 0, bits 0-1: the mode: the table, --json, --audit, --item
//            bit 2:    --audit --json (with the audit), --csv (for the
//                      table), --chain of the inputs twice over (for
//                      --json), --with-names (--item),
//                      each with --expires-within 30
//            bit 3:    --all
//            bit 4:    --utf8
//            bit 5:    the DER armoured as one PEM block first
//            bit 6:    that block labelled CERTIFICATE REQUEST, else CERTIFICATE
//            bit 7:    --at 300101000000, else the validity now
//   octet 1: the --item (an index into the item list) and --serial-form
//            (the top two bits: upper, lower, raw)
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "chain.h"
#include "der_mutator.h"
#include "report.h"

namespace {

constexpr size_t PARAMETERS = 2;

std::string pemBlock(const std::string& label, const uint8_t* der, size_t n) {
    static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string base64;
    for (size_t i = 0; i < n; i += 3) {
        const uint32_t v = (uint32_t{der[i]} << 16) | (i + 1 < n ? uint32_t{der[i + 1]} << 8 : 0) |
                           (i + 2 < n ? der[i + 2] : 0);
        base64 += ALPHABET[v >> 18];
        base64 += ALPHABET[(v >> 12) & 63];
        base64 += i + 1 < n ? ALPHABET[(v >> 6) & 63] : '=';
        base64 += i + 2 < n ? ALPHABET[v & 63] : '=';
    }
    std::string text = "-----BEGIN " + label + "-----\n";
    for (size_t i = 0; i < base64.size(); i += 64) text += base64.substr(i, 64) + "\n";
    return text + "-----END " + label + "-----\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < PARAMETERS) return 0;
    using namespace inspect;
    const uint8_t flags = data[0];
    const uint8_t choice = data[1];
    Mode mode;
    switch (flags & 3) {
        case 0: break;
        case 1: mode.json = true; break;
        case 2: mode.audit = true; mode.json = (flags & 4) != 0; break;
        default: mode.item = &itemList()[choice % itemList().size()]; break;
    }
    Options options;
    options.all = (flags & 8) != 0;
    options.utf8 = (flags & 16) != 0;
    if (flags & 128) options.at = "300101000000";
    static const uint32_t FORMS[] = {SERIAL_FORM_HEX_UPPER, SERIAL_FORM_HEX_LOWER, SERIAL_FORM_RAW,
                                     SERIAL_FORM_HEX_UPPER};
    options.serialForm = FORMS[choice >> 6];

    const bool other = (flags & 4) != 0;
    if (other) options.expiresWithin = 30;
    // A moment that moves with the input's first parameters.
    options.moment = static_cast<int64_t>(choice) * 86400 * 365 - 2000000000LL;
    std::vector<Column> columns;
    if (other && (flags & 3) == 0) {
        for (const char* name : fieldNames()) columns.push_back({name});
        for (const ItemInfo& info : itemList()) columns.push_back({info.constant});
        mode.csv = &columns;
    }
    if (other && (flags & 3) == 3) mode.withNames = true;

    const uint8_t* der = data + PARAMETERS;
    const size_t n = size - PARAMETERS;
    const std::string contents = (flags & 32) ? pemBlock((flags & 64) ? "CERTIFICATE REQUEST" : "CERTIFICATE", der, n)
                                              : std::string(reinterpret_cast<const char*>(der), n);
    AuditTally tally;
    const std::vector<Input> inputs = inputsOf("input", contents);
    if (other && (flags & 3) == 1) {
        // Twice over, so that each certificate is looked for as the other's issuer.
        std::vector<Input> twice = inputs;
        twice.insert(twice.end(), inputs.begin(), inputs.end());
        printChainOf(twice, options);
        return 0;
    }
    for (const Input& in : inputs) inspectInput(in, mode, options, &tally);
    if (mode.audit) {
        if (mode.json) printAuditSummaryJson(tally);
        else printAuditSummaryText(tally);
    }
    return 0;
}

// Mutations of one element at a time that keep the DER well formed (the
// first two octets are the target's parameters).
CERTPICK_DER_MUTATOR(PARAMETERS, Der)
