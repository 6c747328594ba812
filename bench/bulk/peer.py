"""The bulk peer in Python: reads every CERTIFICATE block of a PEM file with
the cryptography package and writes one JSON line per certificate with the
fields a bulk listing asks for (subject, issuer, serial, validity, SHA-1
and SHA-256 fingerprints, signature algorithm, extension OIDs, DNS names).

    /usr/bin/python3 peer.py FILE >out.jsonl

Written for Debian's python3-cryptography (38) and newer releases alike. A
block that the package refuses still gets its line, {"error": ...}, and
the exit status is then 1, so a line count always equals the number of
certificate blocks.
"""
import json
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes
from cryptography.x509.oid import ExtensionOID

BEGIN = b"-----BEGIN CERTIFICATE-----"
END = b"-----END CERTIFICATE-----"
SUBJECT_ALT_NAME = ExtensionOID.SUBJECT_ALTERNATIVE_NAME
# Releases from 42 on give the validity in UTC-aware form and deprecate the
# naive one.
AWARE_DATES = hasattr(x509.Certificate, "not_valid_before_utc")


def pem_blocks(data):
    """Every CERTIFICATE block of the text, armour included, in order."""
    start = data.find(BEGIN)
    while start >= 0:
        end = data.find(END, start)
        if end < 0:
            return
        end += len(END)
        yield data[start:end]
        start = data.find(BEGIN, end)


def fingerprint(cert, algorithm):
    return cert.fingerprint(algorithm).hex(":").upper()


def describe(cert):
    extensions = []
    names = []
    for extension in cert.extensions:
        extensions.append(extension.oid.dotted_string)
        if extension.oid == SUBJECT_ALT_NAME:
            names = extension.value.get_values_for_type(x509.DNSName)
    if AWARE_DATES:
        not_before, not_after = cert.not_valid_before_utc, cert.not_valid_after_utc
    else:
        not_before, not_after = cert.not_valid_before, cert.not_valid_after
    return {
        "subject": cert.subject.rfc4514_string(),
        "issuer": cert.issuer.rfc4514_string(),
        "serial": format(cert.serial_number, "X"),
        "notBefore": not_before.strftime("%Y-%m-%dT%H:%M:%SZ"),
        "notAfter": not_after.strftime("%Y-%m-%dT%H:%M:%SZ"),
        "sha1": fingerprint(cert, hashes.SHA1()),
        "sha256": fingerprint(cert, hashes.SHA256()),
        "signatureAlgorithm": cert.signature_algorithm_oid.dotted_string,
        "extensions": extensions,
        "dnsNames": names,
    }


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: peer.py FILE\n")
        return 2
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    status = 0
    out = sys.stdout
    for block in pem_blocks(data):
        try:
            line = json.dumps(describe(x509.load_pem_x509_certificate(block)))
        except ValueError as error:
            status = 1
            line = json.dumps({"error": str(error)})
        out.write(line)
        out.write("\n")
    out.flush()
    return status


if __name__ == "__main__":
    sys.exit(main())
