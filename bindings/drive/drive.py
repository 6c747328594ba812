"""Drives the Python safe layer over certificates read from standard input
(records of mutations.cpp: a four-octet length, least significant first, then
the octets): every method of Certificate per certificate, the items asked for
turning through the item numbers and selector forms, and the request
functions on every fourth one armoured as a request. Each call must be
answered or refused with the layer's own errors (CertpickError,
CertpickInputError); anything else is printed and fails the run.

    mutations ... | python3 drive.py BINDINGS_PYTHON_FOLDER

Prints one line of counts; exits with 1 on a failure.
"""
import base64
import sys
import time
import traceback

sys.path.insert(0, sys.argv[1])
import certpick  # noqa: E402

INTEGER_ITEMS = [certpick.ITEM_VERSION, certpick.ITEM_KEY_USAGE, certpick.ITEM_BASIC_CONSTRAINTS_CA,
                 certpick.ITEM_NETSCAPE_CERT_TYPE, certpick.ITEM_VENDOR_NUMBER]
# Every item number the header names, and the item numbers between them.
ITEMS = sorted({v for k, v in vars(certpick).items() if k.startswith("ITEM_") and k != "ITEM_TABLE_SLOTS"}
               | set(range(0, 240)))
FORMS = [0, certpick.SELECTOR_UTF8] + [f << certpick.SELECTOR_SERIAL_FORM_SHIFT for f in (1, 2, 3, 7)]
MOMENTS = ["300101000000", "991231235959", "000101000000"]


def main():
    stdin = sys.stdin.buffer
    tally = {"certificates": 0, "calls": 0, "answered": 0, "refused by the library": 0,
             "refused before the call": 0}
    failures = 0
    started = time.time()
    k = 0
    while True:
        length = stdin.read(4)
        if len(length) < 4:
            break
        der = stdin.read(int.from_bytes(length, "little"))
        tally["certificates"] += 1
        cert = certpick.Certificate(der)
        calls = [
            ("integer", lambda: cert.integer(INTEGER_ITEMS[k % len(INTEGER_ITEMS)])),
            ("text", lambda: cert.text(ITEMS[k % len(ITEMS)])),
            ("text", lambda: cert.text(ITEMS[(k * 7 + 3) % len(ITEMS)])),
            ("octets", lambda: cert.octets(ITEMS[(k * 3 + 1) % len(ITEMS)] | FORMS[k % len(FORMS)])),
            ("octets", lambda: cert.octets(certpick.ITEM_SERIAL_NUMBER | FORMS[(k // 2) % len(FORMS)])),
            ("serial_hex", cert.serial_hex),
            ("modulus", cert.modulus),
            ("valid_at", lambda: cert.valid_at(MOMENTS[k % len(MOMENTS)])),
        ]
        if k % 4 == 0:
            pem = (b"-----BEGIN CERTIFICATE REQUEST-----\n" + base64.encodebytes(der) +
                   b"-----END CERTIFICATE REQUEST-----\n")
            calls += [("decode_request", lambda: certpick.decode_request(pem)),
                      ("request_entries", lambda: certpick.request_entries(pem))]
        for name, call in calls:
            tally["calls"] += 1
            try:
                call()
                tally["answered"] += 1
            except certpick.CertpickInputError:
                tally["refused before the call"] += 1
            except certpick.CertpickError:
                tally["refused by the library"] += 1
            except Exception:  # noqa: BLE001 - anything else is a fault of the layer
                failures += 1
                print("FAILED %s on %s" % (name, der.hex()), file=sys.stderr)
                traceback.print_exc()
        k += 1
    print("python: %s, %d failures, %.1f s" % (", ".join("%d %s" % (n, w) for w, n in tally.items()),
                                              failures, time.time() - started))
    return 1 if failures or tally["certificates"] == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
