"""Prints what certpick reads from certificate files (DER or PEM) and PEM
certificate requests, through the safe layer of certpick.py.

    python3 example.py FILE...
    python3 example.py --bundle ca-certificates.crt

With --bundle it reads every certificate of a PEM bundle and compares the
library's subject common name, serial number and notAfter with Python's own
reading of the certificate (the ssl module); it exits with 1 on a difference.
"""
import base64
import os
import re
import ssl
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import certpick  # noqa: E402

PEM_CERT = re.compile(rb"-----BEGIN CERTIFICATE-----(.*?)-----END CERTIFICATE-----", re.S)


def certificate_octets(data):
    match = PEM_CERT.search(data)
    return base64.b64decode(match.group(1)) if match else data


def print_certificate(der):
    cert = certpick.Certificate(der)
    print("  subject CN: " + cert.text(certpick.ITEM_SUBJECT_COMMON_NAME))
    print("  issuer CN: " + cert.text(certpick.ITEM_ISSUER_COMMON_NAME))
    print("  serial: " + cert.serial_hex())
    print("  notBefore: " + cert.text(certpick.ITEM_NOT_BEFORE))
    print("  notAfter: " + cert.text(certpick.ITEM_NOT_AFTER))
    usage = cert.integer(certpick.ITEM_KEY_USAGE)
    print("  key usage: " + ("absent" if usage < 0 else "0x%04X" % usage))
    print("  subject key id: " + cert.octets(certpick.ITEM_SUBJECT_KEY_ID).hex().upper())
    try:
        print("  modulus: %d octets" % len(cert.modulus()))
    except certpick.CertpickError as e:
        print("  modulus: none (code %d, %s)" % (e.code, e.stage))
    print("  valid at 300101000000: " + ("yes" if cert.valid_at("300101000000") else "no"))


def print_request(pem):
    record = certpick.decode_request(pem)
    print("  request CN: " + certpick.field_text(record.commonName).decode())
    print("  request dnsNames: " + certpick.field_text(record.dnsNames).decode())
    print("  request OU 1: " + certpick.field_text(record.organizationalUnits[0]).decode())
    print("  request key: %d octets" % record.publicKeyLength)
    print("  request entries: %d" % len(certpick.request_entries(pem)))


def python_reading(der):
    """Subject CN (or None when not exactly one), serial and notAfter as the
    ssl module reads the certificate."""
    with tempfile.NamedTemporaryFile("w", suffix=".pem", delete=False) as f:
        f.write(ssl.DER_cert_to_PEM_cert(der))
    try:
        decoded = ssl._ssl._test_decode_cert(f.name)
    finally:
        os.unlink(f.name)
    rdns = decoded.get("subject", ())
    names = [value for rdn in rdns for key, value in rdn if key == "commonName"]
    single_valued = all(len(rdn) == 1 for rdn in rdns)
    cn = names[0] if len(names) == 1 and single_valued else None
    not_after = time.strftime("%Y%m%d%H%M%S", time.strptime(decoded["notAfter"], "%b %d %H:%M:%S %Y %Z"))
    return cn, decoded["serialNumber"], not_after


def compare_bundle(path):
    ders = [base64.b64decode(m.group(1)) for m in PEM_CERT.finditer(open(path, "rb").read())]
    compared = {"subject CN": 0, "serial": 0, "notAfter": 0}
    differences = 0
    for der in ders:
        cert = certpick.Certificate(der)
        cn, serial, not_after = python_reading(der)
        ours = {"subject CN": cert.text(certpick.ITEM_SUBJECT_COMMON_NAME) if cn is not None else None,
                "serial": cert.serial_hex(), "notAfter": cert.text(certpick.ITEM_NOT_AFTER)}
        theirs = {"subject CN": cn, "serial": serial, "notAfter": not_after}
        for key in compared:
            if theirs[key] is None:
                continue
            compared[key] += 1
            if ours[key] != theirs[key]:
                differences += 1
                print("DIFFERENT %s: certpick %r, Python %r" % (key, ours[key], theirs[key]))
    print("%d certificates of %s: %s compared, %d differences"
          % (len(ders), os.path.basename(path), ", ".join("%d %s" % (n, k) for k, n in compared.items()),
             differences))
    return 1 if differences or not ders else 0


def main(args):
    if len(args) == 2 and args[0] == "--bundle":
        return compare_bundle(args[1])
    for path in args:
        data = open(path, "rb").read()
        print(os.path.basename(path))
        if b"CERTIFICATE REQUEST-----" in data:
            print_request(data)
        else:
            print_certificate(certificate_octets(data))
    # A failure comes as an exception that names the code and its stage.
    try:
        certpick.Certificate(b"\x30\x03\x02\x01\x00").text(certpick.ITEM_SUBJECT_COMMON_NAME)
        print("not a certificate: no failure")
        return 1
    except certpick.CertpickError as e:
        print("not a certificate: code %d, stage %s, %s" % (e.code, e.stage, e.meaning))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
