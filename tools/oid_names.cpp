#include "oid_names.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

namespace inspect {

namespace {

template <typename T>
struct OidEntry {
    const char* oid;
    T value;
};

// The short names common decoders print for name attributes.
const OidName ATTRIBUTES[] = {
    {"2.5.4.3", "CN"},
    {"2.5.4.4", "SN"},
    {"2.5.4.5", "serialNumber"},
    {"2.5.4.6", "C"},
    {"2.5.4.7", "L"},
    {"2.5.4.8", "ST"},
    {"2.5.4.9", "street"},
    {"2.5.4.10", "O"},
    {"2.5.4.11", "OU"},
    {"2.5.4.12", "title"},
    {"2.5.4.13", "description"},
    {"2.5.4.15", "businessCategory"},
    {"2.5.4.16", "postalAddress"},
    {"2.5.4.17", "postalCode"},
    {"2.5.4.18", "postOfficeBox"},
    {"2.5.4.20", "telephoneNumber"},
    {"2.5.4.21", "telexNumber"},
    {"2.5.4.41", "name"},
    {"2.5.4.42", "GN"},
    {"2.5.4.43", "initials"},
    {"2.5.4.44", "generationQualifier"},
    {"2.5.4.45", "x500UniqueIdentifier"},
    {"2.5.4.46", "dnQualifier"},
    {"2.5.4.65", "pseudonym"},
    {"2.5.4.97", "organizationIdentifier"},
    {"1.2.840.113549.1.9.1", "emailAddress"},
    {"0.9.2342.19200300.100.1.1", "UID"},
    {"0.9.2342.19200300.100.1.25", "DC"},
    {"1.3.6.1.4.1.311.60.2.1.1", "jurisdictionL"},
    {"1.3.6.1.4.1.311.60.2.1.2", "jurisdictionST"},
    {"1.3.6.1.4.1.311.60.2.1.3", "jurisdictionC"},
};

const OidName EXTENSIONS[] = {
    {"2.5.29.9", "subjectDirectoryAttributes"},
    {"2.5.29.14", "subjectKeyIdentifier"},
    {"2.5.29.15", "keyUsage"},
    {"2.5.29.16", "privateKeyUsagePeriod"},
    {"2.5.29.17", "subjectAltName"},
    {"2.5.29.18", "issuerAltName"},
    {"2.5.29.19", "basicConstraints"},
    {"2.5.29.30", "nameConstraints"},
    {"2.5.29.31", "cRLDistributionPoints"},
    {"2.5.29.32", "certificatePolicies"},
    {"2.5.29.33", "policyMappings"},
    {"2.5.29.35", "authorityKeyIdentifier"},
    {"2.5.29.36", "policyConstraints"},
    {"2.5.29.37", "extKeyUsage"},
    {"2.5.29.46", "freshestCRL"},
    {"2.5.29.54", "inhibitAnyPolicy"},
    {"1.3.6.1.5.5.7.1.1", "authorityInfoAccess"},
    {"1.3.6.1.5.5.7.1.3", "qcStatements"},
    {"1.3.6.1.5.5.7.1.11", "subjectInfoAccess"},
    {"1.3.6.1.5.5.7.1.24", "tlsFeature"},
    {"1.3.6.1.4.1.11129.2.4.2", "signedCertificateTimestampList"},
    {"1.3.6.1.4.1.11129.2.4.3", "precertificatePoison"},
    {"1.3.6.1.4.1.311.20.2", "microsoftCertificateTemplateName"},
    {"1.3.6.1.4.1.311.21.1", "microsoftCaVersion"},
    {"1.3.6.1.4.1.311.21.2", "microsoftPreviousCaHash"},
    {"1.3.6.1.4.1.311.21.7", "microsoftCertificateTemplate"},
    {"1.3.6.1.4.1.311.21.10", "microsoftApplicationPolicies"},
    {"2.16.840.1.113730.1.1", "netscapeCertType"},
    {"2.16.840.1.113730.1.13", "netscapeComment"},
    {"2.23.42.7.0", "setHashedRootKey"},
};

// Key and signature identifiers share this table, so rsaEncryption stands beside
// sha256WithRSAEncryption. The EC key identifier 1.2.840.10045.2.1 is in KEYS but not here, so
// algorithmName returns null for it.
const OidName ALGORITHMS[] = {
    {"1.2.840.113549.1.1.1", "rsaEncryption"},
    {"1.2.840.113549.1.1.2", "md2WithRSAEncryption"},
    {"1.2.840.113549.1.1.3", "md4WithRSAEncryption"},
    {"1.2.840.113549.1.1.4", "md5WithRSAEncryption"},
    {"1.2.840.113549.1.1.5", "sha1WithRSAEncryption"},
    {"1.2.840.113549.1.1.10", "rsassaPss"},
    {"1.2.840.113549.1.1.11", "sha256WithRSAEncryption"},
    {"1.2.840.113549.1.1.12", "sha384WithRSAEncryption"},
    {"1.2.840.113549.1.1.13", "sha512WithRSAEncryption"},
    {"1.2.840.113549.1.1.14", "sha224WithRSAEncryption"},
    {"1.2.840.10040.4.1", "dsa"},
    {"1.2.840.10040.4.3", "dsaWithSHA1"},
    {"2.16.840.1.101.3.4.3.2", "dsaWithSHA256"},
    {"1.2.840.10045.4.1", "ecdsaWithSHA1"},
    {"1.2.840.10045.4.3.1", "ecdsaWithSHA224"},
    {"1.2.840.10045.4.3.2", "ecdsaWithSHA256"},
    {"1.2.840.10045.4.3.3", "ecdsaWithSHA384"},
    {"1.2.840.10045.4.3.4", "ecdsaWithSHA512"},
    {"1.3.101.112", "Ed25519"},
    {"1.3.101.113", "Ed448"},
    {"1.2.156.10197.1.501", "SM2WithSM3"},
};

// Extended key usage purposes, by the short names common decoders print.
const OidName KEY_PURPOSES[] = {
    {"1.3.6.1.5.5.7.3.1", "serverAuth"},
    {"1.3.6.1.5.5.7.3.2", "clientAuth"},
    {"1.3.6.1.5.5.7.3.3", "codeSigning"},
    {"1.3.6.1.5.5.7.3.4", "emailProtection"},
    {"1.3.6.1.5.5.7.3.5", "ipsecEndSystem"},
    {"1.3.6.1.5.5.7.3.6", "ipsecTunnel"},
    {"1.3.6.1.5.5.7.3.7", "ipsecUser"},
    {"1.3.6.1.5.5.7.3.8", "timeStamping"},
    {"1.3.6.1.5.5.7.3.9", "OCSPSigning"},
    {"1.3.6.1.5.5.7.3.17", "ipsecIKE"},
    {"1.3.6.1.5.5.7.3.21", "secureShellClient"},
    {"1.3.6.1.5.5.7.3.22", "secureShellServer"},
    {"1.3.6.1.5.5.7.3.27", "cmcCA"},
    {"1.3.6.1.5.5.7.3.36", "documentSigning"},
    {"1.3.6.1.5.5.8.2.2", "iKEIntermediate"},
    {"1.3.6.1.5.2.3.4", "pkInitClientAuth"},
    {"1.3.6.1.5.2.3.5", "pkInitKDC"},
    {"2.5.29.37.0", "anyExtendedKeyUsage"},
    {"2.16.840.1.113730.4.1", "nsSGC"},
    {"1.3.6.1.4.1.311.2.1.21", "msCodeInd"},
    {"1.3.6.1.4.1.311.2.1.22", "msCodeCom"},
    {"1.3.6.1.4.1.311.10.3.1", "msCTLSign"},
    {"1.3.6.1.4.1.311.10.3.3", "msSGC"},
    {"1.3.6.1.4.1.311.10.3.4", "msEFS"},
    {"1.3.6.1.4.1.311.10.3.4.1", "msEFSRecovery"},
    {"1.3.6.1.4.1.311.10.3.12", "msDocumentSigning"},
    {"1.3.6.1.4.1.311.20.2.2", "msSmartcardLogin"},
    {"1.3.6.1.4.1.11129.2.4.4", "ct_precert_signer"},
};

// Access methods of authority and subject information access.
const OidName ACCESS_METHODS[] = {
    {"1.3.6.1.5.5.7.48.1", "OCSP"},
    {"1.3.6.1.5.5.7.48.2", "caIssuers"},
    {"1.3.6.1.5.5.7.48.3", "timeStamping"},
    {"1.3.6.1.5.5.7.48.5", "caRepository"},
};

// Certificate policies with a common name: any policy, and the validation
// levels of the browser baseline.
const OidName POLICIES[] = {
    {"2.5.29.32.0", "anyPolicy"},
    {"2.23.140.1.1", "extended-validation"},
    {"2.23.140.1.2.1", "domain-validated"},
    {"2.23.140.1.2.2", "organization-validated"},
    {"2.23.140.1.2.3", "individual-validated"},
};

const OidEntry<KeyAlgorithm> KEYS[] = {
    {"1.2.840.113549.1.1.1", {"RSA", 0}},
    {"1.2.840.113549.1.1.10", {"RSA-PSS", 0}},
    {"1.2.840.10040.4.1", {"DSA", 0}},
    {"1.2.840.10045.2.1", {"EC", 0}},
    {"1.2.156.10197.1.301", {"SM2", 256}},
    {"1.3.101.110", {"X25519", 253}},
    {"1.3.101.111", {"X448", 448}},
    {"1.3.101.112", {"Ed25519", 256}},
    {"1.3.101.113", {"Ed448", 456}},
};

// SM2 has the same identifier here and in KEYS, so it resolves both as a key algorithm and as a
// curve.
const OidEntry<Curve> CURVES[] = {
    {"1.2.840.10045.3.1.1", {"P-192", 192}},
    {"1.3.132.0.33", {"P-224", 224}},
    {"1.2.840.10045.3.1.7", {"P-256", 256}},
    {"1.3.132.0.34", {"P-384", 384}},
    {"1.3.132.0.35", {"P-521", 521}},
    {"1.3.132.0.10", {"secp256k1", 256}},
    {"1.3.36.3.3.2.8.1.1.7", {"brainpoolP256r1", 256}},
    {"1.3.36.3.3.2.8.1.1.11", {"brainpoolP384r1", 384}},
    {"1.3.36.3.3.2.8.1.1.13", {"brainpoolP512r1", 512}},
    {"1.2.156.10197.1.301", {"SM2", 256}},
};

// The content octets of a listed dotted identifier (its shortest
// encoding: no arc padded with 0x80 octets); "" for a text that is not one.
std::string encodedOid(std::string_view dotted) {
    std::vector<uint64_t> arcs(1, 0);
    bool digits = false;  // the arc at hand has some
    for (const char c : dotted) {
        if (c == '.' && digits) {
            arcs.push_back(0);
            digits = false;
        } else if (c >= '0' && c <= '9' && arcs.back() <= (UINT64_MAX - 9) / 10) {
            arcs.back() = arcs.back() * 10 + static_cast<uint64_t>(c - '0');
            digits = true;
        } else {
            return "";
        }
    }
    if (!digits) return "";
    if (arcs.size() < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] >= 40) || arcs[1] > UINT64_MAX - 80) return "";
    arcs[1] += 40 * arcs[0];
    std::string octets;
    for (size_t i = 1; i < arcs.size(); ++i) {
        char groups[10];
        size_t n = 0;
        for (uint64_t v = arcs[i]; n == 0 || v > 0; v >>= 7) groups[n++] = static_cast<char>(v & 0x7F);
        while (n > 1) octets += static_cast<char>(groups[--n] | 0x80);
        octets += groups[0];
    }
    return octets;
}

// A table's entries by a key of each (its dotted text, or its content
// octets) in a small open-addressed table, built once: a slot is chosen by
// the key's length and last two characters (where identifiers of one list
// differ most), so that a search mostly compares one key, or none. The
// first entry of a key wins, as in a search from the top.
template <typename Entry>
class OidIndex {
public:
    template <size_t N>
    explicit OidIndex(const Entry (&table)[N], std::string (*keyOf)(std::string_view dotted) = nullptr) {
        static_assert(2 * N <= SLOTS, "a list fills at most half of the slots");
        for (const Entry& entry : table) {
            std::string key = keyOf ? keyOf(entry.oid) : entry.oid;
            Slot* slot = slotOf(key);
            if (!key.empty() && !slot->entry) *slot = {std::move(key), &entry};
        }
    }
    const Entry* find(std::string_view key) const {
        for (size_t i = start(key);; i = (i + 1) % SLOTS)
            if (!slots_[i].entry || slots_[i].key == key) return slots_[i].entry;
    }

private:
    static constexpr size_t SLOTS = 128;
    struct Slot {
        std::string key;
        const Entry* entry = nullptr;
    };
    static size_t start(std::string_view key) {
        const size_t n = key.size();
        const size_t last = n > 0 ? static_cast<unsigned char>(key[n - 1]) : 0;
        const size_t before = n > 1 ? static_cast<unsigned char>(key[n - 2]) : 0;
        return (n * 37 + last * 11 + before) % SLOTS;
    }
    // The slot that holds this key, or the empty one where it would go.
    Slot* slotOf(std::string_view key) {
        size_t i = start(key);
        while (slots_[i].entry && slots_[i].key != key) i = (i + 1) % SLOTS;
        return &slots_[i];
    }
    Slot slots_[SLOTS];
};

// Whether an arc of the content is padded: begins with a 0x80 octet, which
// adds nothing to its value. Such a content has the dotted text of a
// shorter one.
bool hasPaddedArc(View content) {
    for (size_t i = 0; i < content.size; ++i)
        if (content.data[i] == 0x80 && (i == 0 || !(content.data[i - 1] & 0x80))) return true;
    return false;
}

const char* nameIn(const OidName* entry) { return entry ? entry->name : nullptr; }

template <typename T>
const T* valueIn(const OidEntry<T>* entry) {
    return entry ? &entry->value : nullptr;
}

// The entry of LIST with this dotted text, or nullptr; the list's index is
// made at its first use.
template <const auto& LIST>
auto listedEntry(const std::string& dotted) {
    using Entry = std::remove_const_t<std::remove_reference_t<decltype(LIST[0])>>;
    static const OidIndex<Entry> INDEX(LIST);
    return INDEX.find(dotted);
}

}  // namespace

const char* attributeShortName(const std::string& dotted) { return nameIn(listedEntry<ATTRIBUTES>(dotted)); }
const char* attributeShortName(View content) {
    static const OidIndex<OidName> INDEX(ATTRIBUTES, encodedOid);
    const char* name = nameIn(INDEX.find({reinterpret_cast<const char*>(content.data), content.size}));
    // A padded content is not listed by its octets, but may be by its text.
    if (!name && hasPaddedArc(content)) name = attributeShortName(dottedOid(content));
    return name;
}
const char* extensionName(const std::string& dotted) { return nameIn(listedEntry<EXTENSIONS>(dotted)); }
const char* algorithmName(const std::string& dotted) { return nameIn(listedEntry<ALGORITHMS>(dotted)); }
const char* keyPurposeName(const std::string& dotted) { return nameIn(listedEntry<KEY_PURPOSES>(dotted)); }
const char* accessMethodName(const std::string& dotted) { return nameIn(listedEntry<ACCESS_METHODS>(dotted)); }
const char* policyName(const std::string& dotted) { return nameIn(listedEntry<POLICIES>(dotted)); }
const KeyAlgorithm* keyAlgorithm(const std::string& dotted) { return valueIn(listedEntry<KEYS>(dotted)); }
const Curve* curveOf(const std::string& dotted) { return valueIn(listedEntry<CURVES>(dotted)); }

std::vector<OidNameList> oidNameLists() {
    auto list = [](const char* (*nameOf)(const std::string&), const auto& table) {
        return OidNameList{nameOf, table, sizeof table / sizeof table[0]};
    };
    return {list(attributeShortName, ATTRIBUTES), list(extensionName, EXTENSIONS),
            list(algorithmName, ALGORITHMS),      list(keyPurposeName, KEY_PURPOSES),
            list(accessMethodName, ACCESS_METHODS), list(policyName, POLICIES)};
}

// The null test is needed because building a std::string from a null pointer is undefined. An
// unknown 1.2.3 comes back as 1.2.3, and the result is a copy independent of both arguments.
std::string oidLabel(const char* name, const std::string& dotted) { return name ? name : dotted; }

}  // namespace inspect
