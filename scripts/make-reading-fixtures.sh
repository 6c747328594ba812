#!/bin/sh
# Writes the fixture certificates of tests/data/reading as DER: small
# self-signed certificates, each carrying one of the extensions whose value
# the inspector reads in full (extended key usage, basic constraints,
# certificate policies, name constraints, information access, an SCT list)
# or addresses whose text forms matter, made with the openssl command line.
# They are also the seeds of the fuzz_der_walk target (fuzz/corpus).
#
#   scripts/make-reading-fixtures.sh [output directory] [seed directory]
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/tests/data/reading}
seeds=${2:-$here/fuzz/corpus/fuzz_der_walk}
mkdir -p "$out" "$seeds"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

openssl ecparam -name prime256v1 -genkey -noout -out "$work/key.pem"

# Two v1 SCTs in the TLS encoding, inside the OCTET STRING the extension's
# value is: log IDs 01..20 and A0..BF, timestamps 2019-03-12T23:11:02.123Z
# and 1970-01-01T00:00:00.001Z, sha256 with ecdsa and sha256 with rsa,
# the second with four octets of extensions.
sct_list=$(python3 -c '
import struct
def sct(log, ms, ext, hash_, sig, signature):
    body = bytes([0]) + log + struct.pack(">Q", ms) + struct.pack(">H", len(ext)) + ext
    body += bytes([hash_, sig]) + struct.pack(">H", len(signature)) + signature
    return struct.pack(">H", len(body)) + body
items = sct(bytes(range(1, 33)), 1552432262123, b"", 4, 3, bytes.fromhex("3006020101020101"))
items += sct(bytes(range(0xA0, 0xC0)), 1, b"\x00\x01\x02\x03", 4, 1, bytes(16))
tls = struct.pack(">H", len(items)) + items
length = bytes([len(tls)]) if len(tls) < 128 else bytes([0x81, len(tls)])
print((b"\x04" + length + tls).hex())')

# make NAME SECTION SERIAL: a certificate whose extensions are those of
# SECTION in the configuration below.
make() {
    openssl req -new -x509 -key "$work/key.pem" -config "$work/reading.cnf" -extensions "$2" \
        -subj "/C=DE/O=certpick fixtures/CN=$1" -set_serial 0x0203$(printf '%02x' "$3") \
        -days 3650 -sha256 -outform DER -out "$out/$1.der"
}

cat > "$work/reading.cnf" <<CNF
[req]
distinguished_name = dn
[dn]

# Named purposes, one of another vendor's, and one without a name.
[eku]
extendedKeyUsage = serverAuth, clientAuth, codeSigning, msSGC, 1.3.6.1.4.1.99999.7

[ca_path]
basicConstraints = critical, CA:TRUE, pathlen:2
[leaf]
basicConstraints = CA:FALSE
extendedKeyUsage = critical, OCSPSigning

# A policy with a CPS pointer and a user notice (reference and text), then
# two policies without qualifiers.
[policies]
certificatePolicies = ia5org, @policy_one, 2.23.140.1.2.1, 2.5.29.32.0
[policy_one]
policyIdentifier = 1.3.6.1.4.1.99999.1.1
CPS.1 = "http://cps.example/cps.html"
userNotice.1 = @notice
[notice]
explicitText = "Explicit notice text"
organization = "Example Org"
noticeNumbers = 1, 2, 300

# Every kind of subtree, both address families, masks that are prefixes.
[constraints]
nameConstraints = critical, permitted;DNS:example.com, permitted;email:.example.com, permitted;IP:192.0.2.0/255.255.255.0, permitted;IP:2001:db8::/ffff:ffff::, permitted;dirName:nc_dir, excluded;IP:0.0.0.0/0.0.0.0, excluded;IP:::/::, excluded;DNS:bad.example.com, excluded;URI:.example.net
[nc_dir]
C = DE
O = Example Org

[access]
authorityInfoAccess = OCSP;URI:http://ocsp.example.com/, caIssuers;URI:http://ca.example.com/ca.crt
subjectInfoAccess = caRepository;URI:http://repo.example.com/

[scts]
1.3.6.1.4.1.11129.2.4.2 = DER:$sct_list

# Addresses whose shortest forms differ: a zero run in the middle, at the
# end, two runs of which the first is longer, a single zero group, an
# IPv4-mapped address.
[addresses]
subjectAltName = IP:2001:db8::, IP:2001:db8:0:0:1:0:0:1, IP:2001:0:0:1:0:0:0:1, IP:2001:db8:0:1:1:1:1:1, IP:::ffff:192.0.2.1, IP:::1, IP:198.51.100.7

# Every extension above in one certificate.
[all_read]
basicConstraints = critical, CA:TRUE, pathlen:0
extendedKeyUsage = serverAuth, clientAuth
certificatePolicies = 2.23.140.1.2.2
nameConstraints = permitted;DNS:.example.org
authorityInfoAccess = OCSP;URI:http://ocsp.example.org/
1.3.6.1.4.1.11129.2.4.2 = DER:$sct_list

# Values that are not as their production has it, each for a reason that
# OpenSSL refuses too, before one that is: a purpose that is not an OID,
# basic constraints cut short, a CPS pointer as a UTF8String, an SCT list
# whose TLS length claims more than remains.
[malformed]
extendedKeyUsage = DER:3003020101
basicConstraints = DER:30030101
certificatePolicies = DER:3017301506022a03300f300d06082b060105050702010c0178
1.3.6.1.4.1.11129.2.4.2 = DER:0403000500
authorityInfoAccess = OCSP;URI:http://ocsp.example.net/
CNF

make eku eku 1
make ca_path ca_path 2
make leaf leaf 3
make policies policies 4
make constraints constraints 5
make access access 6
make scts scts 7
make addresses addresses 8
make all_read all_read 9
make malformed malformed 10

# The fuzz seeds: each certificate after the target's parameter octet 0
# (the whole reading), and each extension value it carries after the
# octet of its reader.
for f in "$out"/*.der; do
    { printf '\000'; cat "$f"; } >"$seeds/$(basename "$f" .der)"
done
python3 - "$out" "$seeds" <<'PY'
import os, sys
READERS = {"2.5.29.37": 1, "2.5.29.19": 2, "2.5.29.32": 3, "2.5.29.30": 4, "1.3.6.1.5.5.7.1.1": 5,
           "1.3.6.1.5.5.7.1.11": 5, "1.3.6.1.4.1.11129.2.4.2": 6, "2.5.29.17": 7}
def element(b, i):
    tag, n, i = b[i], b[i + 1], i + 2
    if n & 0x80:
        k = n & 0x7F
        n, i = int.from_bytes(b[i:i + k], "big"), i + k
    return tag, b[i:i + n], i + n
def children(b):
    i, out = 0, []
    while i < len(b):
        tag, content, i = element(b, i)
        out.append((tag, content))
    return out
def dotted(c):
    arcs, v = [], 0
    for o in c:
        v = (v << 7) | (o & 0x7F)
        if not o & 0x80:
            arcs.append(v)
            v = 0
    first = min(arcs[0] // 40, 2)
    return ".".join(map(str, [first, arcs[0] - 40 * first] + arcs[1:]))
out, seeds = sys.argv[1], sys.argv[2]
for name in sorted(os.listdir(out)):
    tbs = children(children(element(open(os.path.join(out, name), "rb").read(), 0)[1])[0][1])
    for tag, content in tbs:
        if tag != 0xA3:
            continue
        for _, x in children(children(content)[0][1]):
            parts = children(x)
            oid = dotted(parts[0][1])
            if oid in READERS:
                seed = "%s-%d-%s" % (name[:-4], READERS[oid], oid)
                open(os.path.join(seeds, seed), "wb").write(bytes([READERS[oid]]) + parts[-1][1])
PY
