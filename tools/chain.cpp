/*
 * Works out which certificate of a bundle issued which and prints the result as one chain. Inputs
 * are parsed first, with a null entry for each one that cannot take part; chainLinks then relates
 * each certificate to the others, and chainVerdict reduces those links to three flags. Inputs,
 * certificates and links share one index, so a position in the bundle carries the order being
 * judged. Signatures are not checked here: a link rests on names and key identifiers alone.
 */
#include "chain.h"

#include <cstring>

#include "dates.h"
#include "output.h"
#include "report.h"

namespace inspect {

namespace {

const Extension* extensionOf(const Certificate& cert, const char* oid) {
    for (const Extension& x : cert.extensions)
        if (x.oid == oid) return &x;
    return nullptr;
}

// memcmp needs valid pointers even for zero octets, so two empty views are equal without calling
// it.
bool sameOctets(View a, View b) { return a.size == b.size && (a.size == 0 || std::memcmp(a.data, b.data, a.size) == 0); }

// Key identifiers that both certificates carry must agree; a missing one
// leaves the names alone to decide.
bool keyIdsAgree(const Certificate& subject, const Certificate& issuer, bool* compared) {
    View aki, ski;
    *compared = authorityKeyId(subject, &aki) && subjectKeyId(issuer, &ski);
    return !*compared || sameOctets(aki, ski);
}

}  // namespace

// Comparison is by position, so the same attributes in another order make another name. Two empty
// names are equal.
bool sameName(const Name& a, const Name& b) {
    if (a.rdns.size() != b.rdns.size()) return false;
    for (size_t i = 0; i < a.rdns.size(); ++i) {
        if (a.rdns[i].size() != b.rdns[i].size()) return false;
        for (size_t k = 0; k < a.rdns[i].size(); ++k) {
            const Attribute& x = a.rdns[i][k];
            const Attribute& y = b.rdns[i][k];
            // Values are compared once decoded to UTF-8, so a PrintableString and a BMPString of
            // the same text match; case and spaces still count.
            if (x.oid() != y.oid() || utf8Of(x.tag, x.value) != utf8Of(y.tag, y.value)) return false;
        }
    }
    return true;
}

// SubjectKeyIdentifier ::= KeyIdentifier (OCTET STRING)
bool subjectKeyId(const Certificate& cert, View* id) {
    const Extension* x = extensionOf(cert, "2.5.29.14");
    Element e;
    if (!x || !readElement(x->value, &e, nullptr) || e.tag != 0x04) return false;
    *id = e.content;
    return true;
}

// AuthorityKeyIdentifier ::= SEQUENCE { keyIdentifier [0] KeyIdentifier OPTIONAL, ... }
bool authorityKeyId(const Certificate& cert, View* id) {
    const Extension* x = extensionOf(cert, "2.5.29.35");
    Element e;
    std::vector<Element> parts;
    if (!x || !readElement(x->value, &e, nullptr) || e.tag != 0x30 || !readChildren(e.content, &parts)) return false;
    // The other fields are passed over. An extension holding only those gives false, which leaves
    // keyIdsAgree nothing to compare.
    for (const Element& p : parts) {
        if (p.tag == 0x80) {
            *id = p.content;
            return true;
        }
    }
    return false;
}

std::vector<ChainLink> chainLinks(const std::vector<const Certificate*>& certs) {
    std::vector<ChainLink> links(certs.size());
    for (size_t i = 0; i < certs.size(); ++i) {
        if (!certs[i]) continue;
        ChainLink& link = links[i];
        link.certificate = true;
        bool compared = false;
        // Here the certificate is checked against itself: one whose names match but whose
        // authority key identifier differs from its own subject key identifier is no root, and
        // goes on to the search below.
        link.selfIssued = sameName(certs[i]->issuer, certs[i]->subject) && keyIdsAgree(*certs[i], *certs[i], &compared);
        if (link.selfIssued) continue;
        // The next certificate first, as a chain in order has it.
        std::vector<size_t> order;
        if (i + 1 < certs.size()) order.push_back(i + 1);
        for (size_t j = 0; j < certs.size(); ++j)
            if (j != i && j != i + 1) order.push_back(j);
        for (size_t j : order) {
            if (!certs[j] || !sameName(certs[i]->issuer, certs[j]->subject)) continue;
            if (keyIdsAgree(*certs[i], *certs[j], &compared)) {
                link.issuer = static_cast<int>(j);
                // compared is rewritten for each candidate, so it is copied while it still
                // describes the match.
                link.keyIdentifiers = compared;
                break;
            }
            // Only the first such candidate is kept. It stays set even when a later one proves to
            // be the issuer, so test issuer before nameOnly.
            if (link.nameOnly < 0) link.nameOnly = static_cast<int>(j);
        }
    }
    return links;
}

// For leaf, root, intermediate the leaf's issuer is index 2 rather than 1 and the root is not
// last, so outOfOrder is set; noRoot is set too, as an intermediate ends the list.
ChainVerdict chainVerdict(const std::vector<ChainLink>& links) {
    ChainVerdict v;
    // On an empty list size() - 1 would wrap around.
    const size_t last = links.empty() ? 0 : links.size() - 1;
    for (size_t i = 0; i < links.size(); ++i) {
        const ChainLink& l = links[i];
        if (!l.certificate) {
            v.broken = true;
            continue;
        }
        if (l.selfIssued) {
            if (i != last) v.outOfOrder = true;
            continue;
        }
        if (l.issuer >= 0 && static_cast<size_t>(l.issuer) != i + 1) v.outOfOrder = true;
        // A last certificate with no candidate at all is not a break: the bundle just stops short
        // of the root, which noRoot reports.
        if (l.issuer < 0 && (i != last || l.nameOnly >= 0)) v.broken = true;
    }
    v.noRoot = links.empty() || !links[last].certificate || !links[last].selfIssued;
    return v;
}

int printChain(const std::vector<std::string>& paths, const Options& options) {
    std::vector<Input> inputs;
    for (const std::string& path : paths) {
        InputReader reader(path);
        InputPart part;
        while (reader.next(&part)) inputs.push_back(inputOf(part));
    }
    return printChainOf(inputs, options);
}

int printChainOf(const std::vector<Input>& inputs, const Options& options) {
    // The readings view the inputs' octets, which stay where they are.
    std::vector<Certificate> certs(inputs.size());
    // These point into certs, which has its full size from the start and must not grow while they
    // are in use.
    std::vector<const Certificate*> read(inputs.size(), nullptr);
    std::vector<std::string> why(inputs.size());
    int status = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const Input& in = inputs[i];
        if (in.kind == InputKind::FAILURE) {
            reportFailure(in.source, in.failure);
            status = 1;
            why[i] = "not read: " + in.failure;
        } else if (in.kind == InputKind::REQUEST) {
            why[i] = "a certificate request, not a certificate";
        } else if (readCertificate(viewOf(in.der), &certs[i], &why[i])) {
            read[i] = &certs[i];
            if (options.expiresWithin >= 0 &&
                expiresWithin(periodAt(certs[i].notBefore, certs[i].notAfter, options.moment), options.moment,
                              options.expiresWithin))
                status = worseStatus(status, 3);
        } else {
            // readCertificate may have filled certs[i] in part, but read[i] stays null, so the
            // links and the printing below leave it out.
            why[i] = "not read in full: " + why[i];
            // Unknown dates count as expiring, just as expiresWithin treats a period it could not
            // read.
            if (options.expiresWithin >= 0) status = worseStatus(status, 3);
        }
    }
    const std::vector<ChainLink> links = chainLinks(read);
    for (size_t i = 0; i < links.size(); ++i) {
        const ChainLink& l = links[i];
        emitf("%zu  %s\n", i + 1, inputs[i].source.c_str());
        if (!l.certificate) {
            emitf("   %s\n", why[i].c_str());
            continue;
        }
        emitf("   subject  %s\n", nameLine(certs[i].subject).c_str());
        if (l.selfIssued) {
            emitf("   self-issued root%s\n", i + 1 == links.size() ? "" : " (out of order: not the last)");
        } else if (l.issuer >= 0) {
            emitf("   issued by %d: issuer name%s%s\n", l.issuer + 1,
                  l.keyIdentifiers ? " and key identifier" : " (no key identifiers to compare)",
                  static_cast<size_t>(l.issuer) == i + 1 ? "" : " (out of order: not the next)");
        } else {
            emitf("   issuer   %s\n", nameLine(certs[i].issuer).c_str());
            if (l.nameOnly >= 0)
                emitf("   not issued by %d: the issuer name is its subject, the key identifier differs\n", l.nameOnly + 1);
            else
                emitf("   its issuer is not among them%s\n", i + 1 == links.size() ? "" : " (broken)");
        }
    }
    const ChainVerdict v = chainVerdict(links);
    std::string verdict;
    if (v.outOfOrder) verdict += "out of order";
    if (v.broken) verdict += std::string(verdict.empty() ? "" : ", ") + "broken";
    if (verdict.empty()) verdict = "in order";
    verdict += v.noRoot ? ", ends without a self-issued root" : ", ends at a self-issued root";
    emitf("chain: %s (%zu input%s)\n", verdict.c_str(), links.size(), links.size() == 1 ? "" : "s");
    return status;
}

}  // namespace inspect
