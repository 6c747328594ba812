// --chain: the certificates of a bundle in order, which one issued which
// (by issuer name and key identifier), and whether the chain is in order,
// whole, and ends at a self-issued root.
#ifndef CERTPICK_TOOLS_CHAIN_H
#define CERTPICK_TOOLS_CHAIN_H

#include <string>
#include <vector>

#include "der_walk.h"
#include "facts.h"
#include "input.h"

namespace inspect {

// How one certificate of a chain relates to the others.
struct ChainLink {
    bool certificate = false;  // read in full as a certificate
    bool selfIssued = false;   // its issuer name is its subject, and the key identifiers (where both are) agree
    int issuer = -1;           // the index of the first other certificate that issued it, or -1
    int nameOnly = -1;         // else one whose subject is the issuer name but whose key identifier differs
    bool keyIdentifiers = false;  // the issuer was matched by key identifier too
};

// The flags of a whole chain.
struct ChainVerdict {
    bool outOfOrder = false;  // a certificate's issuer is not the next one, or a root is not the last
    bool broken = false;      // one before the last has no issuer among them, a key identifier differs, or an input is no certificate
    bool noRoot = false;      // the last is not a self-issued certificate
};

// The links of certificates in bundle order (an entry not read in full
// counts as no certificate) and the verdict over them.
std::vector<ChainLink> chainLinks(const std::vector<const Certificate*>& certificates);
ChainVerdict chainVerdict(const std::vector<ChainLink>& links);

// Names equal attribute by attribute: same types, same values as text.
bool sameName(const Name& a, const Name& b);

// The keyIdentifier of subjectKeyIdentifier and of authorityKeyIdentifier;
// false when the certificate has none.
bool subjectKeyId(const Certificate& cert, View* id);
bool authorityKeyId(const Certificate& cert, View* id);

// Every input of the paths in order, as one chain: one block per input
// (its source and subject, then by which it was issued, or why none), then
// the verdict line "chain: ...". Returns inspectInput's worst status over
// the inputs (1 when one could not be read, 3 with --expires-within).
int printChain(const std::vector<std::string>& paths, const Options& options);
// The same for inputs already read.
int printChainOf(const std::vector<Input>& inputs, const Options& options);

}  // namespace inspect

#endif
