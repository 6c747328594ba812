"""Prints what certpick reads from certificate files (DER or PEM, every
certificate of a bundle) and certificate requests (PEM or DER).

    python3 example.py FILE...
    python3 example.py --bundle ca-certificates.crt

With --bundle it reads every certificate of a PEM bundle and compares the
library's subject common name, serial number and notAfter with Python's own
reading of the certificate (the ssl module); it exits with 1 on a difference.
"""
import datetime
import os
import ssl
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import certpick  # noqa: E402


def print_certificate(cert):
    print("  subject CN: " + (cert.subject.common_name or ""))
    print("  issuer CN: " + (cert.issuer.common_name or ""))
    print("  serial: " + cert.serial)
    print("  notBefore: " + cert.not_before.strftime("%Y%m%d%H%M%S"))
    print("  notAfter: " + cert.not_after.strftime("%Y%m%d%H%M%S"))
    print("  key usage: " + ("absent" if cert.key_usage is None else "0x%04X" % cert.key_usage.value))
    print("  subject key id: " + cert.octets(certpick.ITEM_SUBJECT_KEY_ID).hex().upper())
    try:
        print("  modulus: %d octets" % len(cert.modulus()))
    except certpick.CertpickError as e:
        print("  modulus: none (code %d, %s)" % (e.code, e.stage))
    print("  valid at 300101000000: " + ("yes" if cert.valid_at("300101000000") else "no"))


def print_request(request):
    print("  request CN: " + request.subject.common_name)
    print("  request dnsNames: " + ";".join(request.alt_names.dns_names))
    print("  request OU 1: " + request.subject.organizational_units[0])
    print("  request key: %d octets" % len(request.public_key))
    print("  request entries: %d" % len(request.entries))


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
    not_after = datetime.datetime.fromtimestamp(ssl.cert_time_to_seconds(decoded["notAfter"]), datetime.timezone.utc)
    return cn, decoded["serialNumber"], not_after


def compare_bundle(path):
    certs = certpick.Certificate.all_from(path)
    compared = {"subject CN": 0, "serial": 0, "notAfter": 0}
    differences = 0
    for cert in certs:
        cn, serial, not_after = python_reading(cert.der)
        ours = {"subject CN": cert.subject.common_name, "serial": cert.serial, "notAfter": cert.not_after}
        theirs = {"subject CN": cn, "serial": serial, "notAfter": not_after}
        for key in compared:
            if theirs[key] is None:
                continue
            compared[key] += 1
            if ours[key] != theirs[key]:
                differences += 1
                print("DIFFERENT %s: certpick %r, Python %r" % (key, ours[key], theirs[key]))
    print("%d certificates of %s: %s compared, %d differences"
          % (len(certs), os.path.basename(path), ", ".join("%d %s" % (n, k) for k, n in compared.items()),
             differences))
    return 1 if differences or not certs else 0


def main(args):
    if len(args) == 2 and args[0] == "--bundle":
        return compare_bundle(args[1])
    for path in args:
        print(os.path.basename(path))
        data = open(path, "rb").read()
        if b"CERTIFICATE REQUEST-----" in data:
            print_request(certpick.Request(data))
        else:
            for cert in certpick.Certificate.all_from(data):
                print_certificate(cert)
    # A failure comes as an exception that names the code and its stage.
    try:
        certpick.Certificate(b"\x30\x03\x02\x01\x00")
        print("not a certificate: no failure")
        return 1
    except certpick.CertpickError as e:
        print("not a certificate: code %d, stage %s, %s" % (e.code, e.stage, e.meaning))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
