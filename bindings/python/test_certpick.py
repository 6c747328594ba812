"""Tests of certpick.py: the whole-element check (the exports that take no
input length are called only on an input that holds the whole element its
first header states), GetCertInfoList through the declarations and the
Certificate layer (its answers are GetCertInfo's, one list call reads a
certificate, the size query, a pool too small, refused arguments), the
inputs the layer takes and refuses, its values in Python's types against
Python's own reading of each certificate (the ssl module), requests from PEM
and DER, and where the library is loaded from.

    python3 -m unittest bindings/python/test_certpick.py
(libcertpick.so on the library path, or CERTPICK_LIBRARY naming it; or an
installed certpick package and a copy of this file outside the source tree,
CERTPICK_SAMPLES naming the samples folder)
"""
import base64
import ctypes
import datetime
import ipaddress
import os
import pathlib
import random
import re
import shutil
import ssl
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import certpick  # noqa: E402

SAMPLES = os.environ.get("CERTPICK_SAMPLES") or os.path.join(HERE, "..", "..", "samples")
with open(os.path.join(SAMPLES, "sample-cert.der"), "rb") as _f:
    SAMPLE = _f.read()
BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
# A SEQUENCE of two SEQUENCEs and no signature: whole in its ten octets.
TEN = bytes.fromhex("30083002050030020600")


class WholeElement(unittest.TestCase):
    def test_refused_inputs_say_why(self):
        cases = [
            ("outer length one more than held", bytes.fromhex("30093002050030020600"),
             "truncated: the element claims 11 octets, the input holds 10"),
            ("a tag alone", b"\x30", "truncated: the element claims 2 octets, the input holds 1"),
            ("two-octet length cut by one", SAMPLE[:-1],
             "truncated: the element claims %d octets, the input holds %d" % (len(SAMPLE), len(SAMPLE) - 1)),
            ("indefinite form", bytes.fromhex("3080300230020500") + TEN,
             "indefinite length: the element states no size"),
            ("four-octet length 2^32 - 1", bytes.fromhex("3084FFFFFFFF30020500"),
             "truncated: the element claims 4294967301 octets, the input holds 10"),
            ("four-octet length 2^31", bytes.fromhex("30848000000030020500"),
             "truncated: the element claims 2147483654 octets, the input holds 10"),
        ]
        for name, der, message in cases:
            with self.subTest(name):
                with self.assertRaises(certpick.CertpickInputError) as caught:
                    certpick.modulus(der)
                self.assertEqual(str(caught.exception), message)
                self.assertIsInstance(caught.exception, ValueError)

    def test_whole_elements_reach_the_library(self):
        # The ten octets are the whole element: the library itself refuses the
        # certificate (no signature), with the envelope's 75.
        with self.assertRaises(certpick.CertpickError) as caught:
            certpick.modulus(TEN)
        self.assertEqual(caught.exception.code, 75)
        modulus = certpick.Certificate(SAMPLE).modulus()
        self.assertEqual(len(modulus), 256)
        # Octets after the element are the caller's to have.
        self.assertEqual(certpick.Certificate(SAMPLE + b"\x00\xff").modulus(), modulus)

    def test_stated_size_is_getcertlen_unwrapped(self):
        # Every first length octet but the indefinite form, with random
        # octets after it, measured by the library on a padded copy.
        lib = certpick.library()
        rng = random.Random(20)
        for first in range(256):
            if first == 0x80:
                self.assertIsNone(certpick.stated_size(bytes([0x30, first])))
                continue
            for _ in range(8):
                header = bytes([0x30, first] + [rng.randrange(256) for _ in range(4)])
                padded = (ctypes.c_uint8 * 12).from_buffer_copy(header + bytes(6))
                measured = lib.getcertlen(padded) & 0xFFFFFFFF
                self.assertEqual(certpick.stated_size(header) & 0xFFFFFFFF, measured, header.hex())



def pem_certificates(path):
    with open(path, "rb") as f:
        text = f.read()
    return [base64.b64decode(m) for m in
            re.findall(rb"-----BEGIN CERTIFICATE-----(.*?)-----END CERTIFICATE-----", text, re.S)]


def certificates():
    """(name, DER) of the samples and five certificates of the CA bundle."""
    named = [("sample-cert.der", SAMPLE), ("sample-ca.pem", pem_certificates(os.path.join(SAMPLES, "sample-ca.pem"))[0])]
    bundle = pem_certificates(BUNDLE)
    for i in sorted({0, len(bundle) // 4, len(bundle) // 2, 3 * len(bundle) // 4, len(bundle) - 1}):
        named.append(("CA bundle #%d" % i, bundle[i]))
    return named


def serial(form, utf8=0):
    return certpick.ITEM_SERIAL_NUMBER | utf8 | (form << certpick.SELECTOR_SERIAL_FORM_SHIFT)


U = certpick.SELECTOR_UTF8
# Text items as stored and as UTF-8, integer items, octet items, dates, the
# serial number in every form (7 reads as lower case), an item without a
# producer and one of the organizational unit list.
SELECTORS = [
    certpick.ITEM_SUBJECT_COMMON_NAME, certpick.ITEM_SUBJECT_COMMON_NAME | U,
    certpick.ITEM_ISSUER_COMMON_NAME | U, certpick.ITEM_SUBJECT_ORGANIZATION, certpick.ITEM_ISSUER_ORG_UNITS | U,
    certpick.ITEM_SUBJECT_ORG_UNIT_LIST | U, certpick.ITEM_SAN_DNS_NAMES, certpick.ITEM_CRL_DISTRIBUTION_POINT,
    certpick.ITEM_OCSP_URL | U, certpick.ITEM_SIGNATURE_ALGORITHM, certpick.ITEM_SIGNATURE_ALGORITHM_NAME,
    certpick.ITEM_VERSION, certpick.ITEM_KEY_USAGE, certpick.ITEM_BASIC_CONSTRAINTS_CA,
    certpick.ITEM_NETSCAPE_CERT_TYPE, certpick.ITEM_VENDOR_NUMBER,
    certpick.ITEM_PUBLIC_KEY, certpick.ITEM_USER_PUBLIC_KEY, certpick.ITEM_SUBJECT_KEY_ID,
    certpick.ITEM_AUTHORITY_KEY_ID, certpick.ITEM_ISSUER_UNIQUE_ID, certpick.ITEM_OTHER_NAME_VALUE,
    certpick.ITEM_SAN_IP_ADDRESS, certpick.ITEM_NOT_BEFORE, certpick.ITEM_NOT_AFTER | U,
    serial(0), serial(1), serial(2), serial(3), serial(7), serial(2, U), 4, 500,
]


def single(der, selector):
    """(result, integer, octets) of one GetCertInfo call with a buffer one
    octet larger than any answer needs."""
    capacity = 3 * len(der) + 4096 + 1
    buffer = (ctypes.c_uint8 * capacity)()
    integer, length = ctypes.c_int32(0), ctypes.c_int32(capacity)
    r = certpick.library().GetCertInfo(len(der), certpick._buffer(der), selector, ctypes.byref(integer),
                                       ctypes.byref(length), buffer)
    return r, integer.value, bytes(buffer[:length.value]) if r == 0 else b""


def list_call(der, selectors, pool_length, pool=True):
    """One raw GetCertInfoList call: (result, pool length after, entries, pool)."""
    entries = (certpick.CertInfoEntry * len(selectors))()
    for entry, selector in zip(entries, selectors):
        entry.selector = selector
    buffer = (ctypes.c_uint8 * max(pool_length, 1))() if pool else None
    length = ctypes.c_int32(pool_length)
    r = certpick.library().GetCertInfoList(len(der), certpick._buffer(der), entries, len(selectors), buffer,
                                           ctypes.byref(length))
    return r, length.value, entries, buffer


def answers(entries, pool):
    return [(e.result, e.integer, bytes(pool[e.offset:e.offset + e.length])) for e in entries]


class ListExport(unittest.TestCase):
    def test_list_answers_are_single_answers(self):
        for name, der in certificates() + [("not a certificate", bytes.fromhex("3003020100"))]:
            with self.subTest(name):
                expected = [single(der, s) for s in SELECTORS]
                entries, pool = certpick.certificate_list(der, SELECTORS)
                self.assertEqual(answers(entries, pool), expected)
                self.assertTrue(any(r == 0 and v for r, _, v in expected) or name == "not a certificate")

    def test_every_offered_selector_from_one_call(self):
        # The layer's answers for every selector it offers equal the single
        # calls', and the certificate and all of them, its Python values
        # too, cost one GetCertInfoList call.
        lib = certpick.library()
        calls = []
        real = lib.GetCertInfoList

        def counted(*args):
            calls.append(args[3])
            return real(*args)
        for name, der in certificates():
            with self.subTest(name):
                del calls[:]
                lib.GetCertInfoList = counted
                try:
                    cert = certpick.Certificate(der)
                    got = [cert.answer(selector) for selector in certpick.OFFERED_SELECTORS]
                    text = cert.text(certpick.ITEM_SUBJECT_COMMON_NAME)
                    hex_serial = cert.serial_hex()
                    for value in VALUES:
                        getattr(cert, value)
                finally:
                    lib.GetCertInfoList = real
                self.assertEqual(calls, [len(certpick.OFFERED_SELECTORS)])
                self.assertEqual(got, [single(der, s) for s in certpick.OFFERED_SELECTORS])
                self.assertEqual(text, single(der, certpick.ITEM_SUBJECT_COMMON_NAME | U)[2].decode("utf-8"))
                self.assertEqual(hex_serial, single(der, serial(2))[2].decode("ascii"))
        # A selector outside the offered ones: a list call of its own, once.
        cert = certpick.Certificate(SAMPLE)
        lib.GetCertInfoList = counted
        try:
            del calls[:]
            first, again = cert.octets(serial(7, U)), cert.octets(serial(7, U))
        finally:
            lib.GetCertInfoList = real
        self.assertEqual(calls, [1])
        self.assertEqual(first, again)
        self.assertEqual(first, single(SAMPLE, serial(7, U))[2])

    def test_size_query_and_pool_too_small(self):
        for name, der in certificates()[:3]:
            with self.subTest(name):
                expected = [single(der, s) for s in SELECTORS]
                needed = sum(len(v) + 1 for r, _, v in expected if r == 0)
                r, length, entries, _ = list_call(der, SELECTORS, 0, pool=False)
                self.assertEqual((r, length), (2, needed))
                # One octet short: the value that no longer fits gets 2 and
                # length 0; the entries after it are still answered.
                r, length, entries, pool = list_call(der, SELECTORS, needed - 1)
                self.assertEqual((r, length), (2, needed))
                got = answers(entries, pool)
                short = [i for i, (g, e) in enumerate(zip(got, expected)) if g != e]
                self.assertEqual(len(short), 1)
                self.assertEqual(got[short[0]], (2, expected[short[0]][1], b""))
                self.assertEqual((entries[short[0]].offset, entries[short[0]].length), (0, 0))
                r, length, entries, pool = list_call(der, SELECTORS, needed)
                self.assertEqual((r, length), (0, needed))
                self.assertEqual(answers(entries, pool), expected)
                # Each value is followed by its zero octet.
                self.assertTrue(all(pool[e.offset + e.length] == 0 for e in entries if e.result == 0))

    def test_refused_arguments_write_nothing(self):
        lib = certpick.library()
        cert = certpick._buffer(SAMPLE)
        n = len(SAMPLE)

        def call(cert_length, cert_pointer, count, pool_length, entries=True, pool=True, length=True):
            table = (certpick.CertInfoEntry * 2)()
            for e in table:
                e.selector, e.result, e.integer, e.offset, e.length = 27, 77, 77, 77, 77
            buffer = (ctypes.c_uint8 * 64)(*([0xA5] * 64))
            held = ctypes.c_int32(pool_length)
            r = lib.GetCertInfoList(cert_length, cert_pointer, table if entries else None, count,
                                    buffer if pool else None, ctypes.byref(held) if length else None)
            untouched = all((e.result, e.integer, e.offset, e.length) == (77, 77, 77, 77) for e in table) and \
                bytes(buffer) == b"\xa5" * 64 and held.value == pool_length
            return r, untouched

        cases = [
            ("null certificate of length 1", (1, None, 2, 64)),
            ("null certificate of the sample's length", (n, None, 2, 64)),
            ("null pool with a pool length of 1", (n, cert, 2, 1, True, False)),
            ("null entries with a count of 1", (n, cert, 1, 64, False)),
            ("null pool length", (n, cert, 2, 64, True, True, False)),
            ("count -1", (n, cert, -1, 64)),
            ("pool length -1", (n, cert, 2, -1)),
        ]
        for name, args in cases:
            with self.subTest(name):
                self.assertEqual(call(*args), (5, True))
        # What may be null is: no entries with a count of 0, no pool with a
        # pool length of 0.
        length = ctypes.c_int32(0)
        self.assertEqual(lib.GetCertInfoList(n, cert, None, 0, None, ctypes.byref(length)), 0)
        self.assertEqual(length.value, 0)


# The Certificate's values in Python's types.
VALUES = ["version", "serial", "serial_number", "signature_algorithm", "not_before", "not_after", "public_key",
          "issuer", "subject", "key_usage", "is_ca", "subject_key_id", "authority_key_id", "alt_names",
          "issuer_alt_names", "crl_distribution_points", "ocsp_urls"]


def ssl_reading(der):
    """The certificate as Python's ssl module reads it (a dict)."""
    with tempfile.NamedTemporaryFile("w", suffix=".pem", delete=False) as f:
        f.write(ssl.DER_cert_to_PEM_cert(der))
    try:
        return ssl._ssl._test_decode_cert(f.name)
    finally:
        os.unlink(f.name)


def ssl_date(text):
    return datetime.datetime.fromtimestamp(ssl.cert_time_to_seconds(text), datetime.timezone.utc)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def assert_refusals(test, cases):
    """Each (name, call, exception class, part of its message) raises that
    exception with that text."""
    for name, call, error, message in cases:
        with test.subTest(name):
            with test.assertRaises(error) as caught:
                call()
            test.assertIn(message, str(caught.exception))


class Inputs(unittest.TestCase):
    def test_der_and_pem_in_every_form_read_alike(self):
        pem = read(os.path.join(SAMPLES, "sample-cert.pem"))
        path = os.path.join(SAMPLES, "sample-cert.pem")
        cases = [
            ("DER bytes", lambda: certpick.Certificate(SAMPLE)),
            ("PEM bytes", lambda: certpick.Certificate(pem)),
            ("PEM after other text", lambda: certpick.Certificate(b"Subject: a title line\r\n" + pem)),
            ("PEM with CR LF line ends", lambda: certpick.Certificate(pem.replace(b"\n", b"\r\n"))),
            ("bytearray", lambda: certpick.Certificate(bytearray(pem))),
            ("memoryview", lambda: certpick.Certificate(memoryview(SAMPLE))),
            ("file path as str", lambda: certpick.Certificate.from_file(path)),
            ("file path as pathlib.Path", lambda: certpick.Certificate.from_file(pathlib.Path(path))),
            ("DER file", lambda: certpick.Certificate.from_file(os.path.join(SAMPLES, "sample-cert.der"))),
            ("all_from a DER input", lambda: certpick.Certificate.all_from(SAMPLE)[0]),
        ]
        for name, make in cases:
            with self.subTest(name):
                cert = make()
                self.assertEqual(cert.der, SAMPLE)
                self.assertEqual(cert.subject.common_name, "www.example.com")

    def test_every_certificate_of_a_bundle(self):
        blocks = pem_certificates(BUNDLE)
        for source in (BUNDLE, pathlib.Path(BUNDLE), read(BUNDLE)):
            with self.subTest(type(source).__name__):
                certs = certpick.Certificate.all_from(source)
                self.assertEqual([c.der for c in certs], blocks)
        # A request's block between two certificates is passed over.
        two = read(os.path.join(SAMPLES, "sample-ca.pem")) + read(os.path.join(SAMPLES, "sample-request.pem")) + \
            read(os.path.join(SAMPLES, "sample-cert.pem"))
        self.assertEqual([c.subject.common_name for c in certpick.Certificate.all_from(two)],
                         ["certpick Sample CA", "www.example.com"])
        self.assertGreater(len(blocks), 100)

    def test_refused_inputs_say_what_to_do(self):
        pem = read(os.path.join(SAMPLES, "sample-cert.pem"))
        request = read(os.path.join(SAMPLES, "sample-request.pem"))
        broken = pem.replace(b"MII", b"M*I", 1)
        cases = [
            ("PEM text in a str", lambda: certpick.Certificate(pem.decode()), TypeError,
             "takes bytes, bytearray or memoryview (DER or PEM), not str: for a file use Certificate.from_file"),
            ("an int", lambda: certpick.Certificate(5), TypeError,
             "takes bytes, bytearray or memoryview (DER or PEM), not int"),
            ("PEM text in a str to all_from", lambda: certpick.Certificate.all_from(pem.decode()), TypeError,
             "this str holds PEM text: pass text.encode('ascii')"),
            ("a request", lambda: certpick.Certificate(request), certpick.CertpickInputError,
             "no PEM CERTIFICATE block in the input (CERTIFICATE REQUEST); a certificate request is read by Request"),
            ("armour without its END line", lambda: certpick.Certificate(pem[:200]), certpick.CertpickInputError,
             "no PEM CERTIFICATE block in the input (armour without its END line)"),
            ("broken Base64", lambda: certpick.Certificate(broken), certpick.CertpickInputError,
             "the PEM CERTIFICATE block at octet 0 is not Base64"),
            ("empty", lambda: certpick.Certificate(b""), certpick.CertpickInputError,
             "no certificate: the input is empty"),
            ("not a certificate", lambda: certpick.Certificate(bytes.fromhex("3003020100")), certpick.CertpickError,
             "GetCertInfoList failed with 75 (certificate envelope: malformed DER)"),
        ]
        assert_refusals(self, cases)


class Values(unittest.TestCase):
    def test_values_are_what_python_reads(self):
        # Dates, serial number, names and alternative names against the ssl
        # module's reading of the samples and the picked CA certificates.
        for name, der in certificates():
            with self.subTest(name):
                cert = certpick.Certificate(der)
                theirs = ssl_reading(der)
                self.assertEqual(cert.not_before, ssl_date(theirs["notBefore"]))
                self.assertEqual(cert.not_after, ssl_date(theirs["notAfter"]))
                self.assertEqual(cert.not_after.utcoffset(), datetime.timedelta(0))
                self.assertEqual(cert.serial_number, int(theirs["serialNumber"], 16))
                self.assertEqual(cert.serial, theirs["serialNumber"])
                self.assertEqual(cert.version, theirs["version"])
                for side in ("subject", "issuer"):
                    rdns = theirs[side]
                    if all(len(rdn) == 1 for rdn in rdns):
                        names = [v for rdn in rdns for k, v in rdn if k == "commonName"]
                        self.assertEqual(getattr(cert, side).common_name, names[-1] if names else None)
                        units = [v for rdn in rdns for k, v in rdn if k == "organizationalUnitName"]
                        self.assertEqual(getattr(cert, side).organizational_units,
                                         units[:10] if side == "subject" else units)
                alt = theirs.get("subjectAltName", ())
                self.assertEqual(cert.alt_names.dns_names, [v for k, v in alt if k == "DNS"])
                ips = [ipaddress.ip_address(v.strip()) for k, v in alt if k == "IP Address"]
                self.assertEqual(cert.alt_names.ip_addresses, ips[-1:])
                uris = [v for k, v in alt if k == "URI"]
                self.assertEqual(cert.alt_names.uris, uris[-1:])

    def test_sample_values(self):
        # What scripts/make-samples.sh puts into the samples.
        cert = certpick.Certificate.from_file(os.path.join(SAMPLES, "sample-cert.pem"))
        ca = certpick.Certificate.from_file(os.path.join(SAMPLES, "sample-ca.pem"))
        K = certpick.KeyUsage
        self.assertEqual(cert.key_usage, K.DIGITAL_SIGNATURE | K.KEY_ENCIPHERMENT)
        self.assertEqual(ca.key_usage, K.KEY_CERT_SIGN | K.CRL_SIGN)
        self.assertEqual((cert.is_ca, ca.is_ca), (False, True))
        self.assertEqual(cert.alt_names, certpick.AltNames(
            ["www.example.com", "example.com"], ["admin@example.com"], [ipaddress.IPv4Address("192.0.2.10")],
            ["https://www.example.com/"]))
        self.assertEqual(cert.subject.organizational_units, ["Engineering", "Quality Assurance"])
        self.assertEqual(cert.ocsp_urls, ["http://ocsp.example.com/"])
        self.assertEqual(cert.crl_distribution_points, ["http://crl.example.com/sample-ca.crl"])
        self.assertEqual((cert.subject.email, cert.subject.title), ("admin@example.com", None))
        self.assertEqual(cert.issuer, ca.subject)
        self.assertEqual(cert.authority_key_id, ca.subject_key_id)
        self.assertEqual(len(cert.subject_key_id), 20)
        self.assertEqual(cert.not_after, datetime.datetime(2035, 5, 31, 23, 59, 59, tzinfo=datetime.timezone.utc))
        self.assertEqual(cert.serial_number, 0x1A2B3C4D5E6F)
        self.assertTrue(cert.valid_at(datetime.datetime(2030, 1, 1, tzinfo=datetime.timezone.utc)))
        self.assertFalse(cert.valid_at(datetime.datetime(2036, 1, 1, tzinfo=datetime.timezone.utc)))
        # 2025-06-01 00:30 in UTC+1 is 2025-05-31 23:30 UTC: before notBefore.
        plus_one = datetime.timezone(datetime.timedelta(hours=1))
        self.assertFalse(cert.valid_at(datetime.datetime(2025, 6, 1, 0, 30, tzinfo=plus_one)))

    def test_conversions(self):
        utc = datetime.timezone.utc
        K = certpick.KeyUsage
        good = [
            (certpick.utc_datetime, "20350531235959", datetime.datetime(2035, 5, 31, 23, 59, 59, tzinfo=utc)),
            (certpick.utc_datetime, "19500101000000", datetime.datetime(1950, 1, 1, tzinfo=utc)),
            (certpick.utc_datetime, "", None),
            (certpick.ip_addresses, bytes([192, 0, 2, 1]), [ipaddress.IPv4Address("192.0.2.1")]),
            (certpick.ip_addresses, bytes(15) + b"\x01", [ipaddress.IPv6Address("::1")]),
            (certpick.ip_addresses, b"abcde", []),
            (K.of, -1, None),
            (K.of, 0, K(0)),
            (K.of, 0xA000, K.DIGITAL_SIGNATURE | K.KEY_ENCIPHERMENT),
            (K.of, 0x0080, K.DECIPHER_ONLY),
            (K.of, 0x8001, K.DIGITAL_SIGNATURE),
        ]
        for convert, value, expected in good:
            with self.subTest(repr(value)):
                self.assertEqual(convert(value), expected)
        for text in ["2035053123595", "203505312359590", "20351331000000", "2035053123595Z", "\uff12" * 14]:
            with self.subTest(text):
                with self.assertRaises(certpick.CertpickValueError):
                    certpick.utc_datetime(text)

    def test_refused_items_and_selectors(self):
        cert = certpick.Certificate(SAMPLE)
        E = certpick.CertpickInputError
        cases = [
            ("no such item", lambda: cert.text(500), E, "text(): there is no item 500"),
            ("no such item as octets", lambda: cert.octets(4), E, "octets(): there is no item 4"),
            ("an integer item as text", lambda: cert.text(certpick.ITEM_KEY_USAGE), E,
             "item 44 (ITEM_KEY_USAGE) is an integer: use integer(44)"),
            ("an integer item as octets", lambda: cert.octets(certpick.ITEM_VERSION), E,
             "item 0 (ITEM_VERSION) is an integer: use integer(0)"),
            ("an octet item as text", lambda: cert.text(certpick.ITEM_SUBJECT_KEY_ID), E,
             "item 76 (ITEM_SUBJECT_KEY_ID) holds octets: use octets(76)"),
            ("a text item's integer", lambda: cert.integer(certpick.ITEM_SUBJECT_COMMON_NAME), E,
             "item 27 (ITEM_SUBJECT_COMMON_NAME) has no integer: use text(27)"),
            ("the UTF-8 bit to text()", lambda: cert.text(1024 + 27), E,
             "text() takes an item number (bits 0 to 9); the selector bits 0x400 beyond it are refused"),
            ("a serial form to integer()", lambda: cert.integer(certpick.ITEM_SERIAL_NUMBER | 2 << 24), E,
             "the selector bits 0x2000000 beyond it are refused"),
            ("an unused selector bit", lambda: cert.octets(27 | 0x800), E,
             "octets(): the selector bits 0x800 are neither the item, SELECTOR_UTF8 nor a serial form"),
            ("a serial form on another item", lambda: cert.octets(27 | 2 << 24), E,
             "octets(): a serial form applies to ITEM_SERIAL_NUMBER only, not to item 27"),
            ("a negative item", lambda: cert.text(-1), E, "text(): -1 is no selector"),
            ("a selector beyond 32 bits", lambda: cert.answer(1 << 32), E, "answer: 4294967296 is no selector"),
            ("an item as str", lambda: cert.text("27"), TypeError, "text() takes an int (an ITEM_ constant), not str"),
        ]
        assert_refusals(self, cases)
        # What they accept answers as the values do.
        self.assertEqual(cert.text(certpick.ITEM_SUBJECT_COMMON_NAME), cert.subject.common_name)
        self.assertEqual(cert.text(certpick.ITEM_SUBJECT_ORG_UNIT_LIST + 1), "Quality Assurance")
        self.assertEqual(cert.text(certpick.ITEM_SUBJECT_TITLE), "")
        self.assertEqual(cert.integer(certpick.ITEM_KEY_USAGE), cert.key_usage.value)
        self.assertEqual(cert.octets(certpick.ITEM_SERIAL_NUMBER | 2 << 24), b"1A2B3C4D5E6F")
        self.assertEqual(cert.octets(certpick.ITEM_SAN_IP_ADDRESS), cert.alt_names.ip_addresses[0].packed)


class Requests(unittest.TestCase):
    def test_pem_and_der_read_alike(self):
        pem = read(os.path.join(SAMPLES, "sample-request.pem"))
        der = base64.b64decode(b"".join(pem.split(b"-----")[2].split()))
        record = certpick.decode_request(pem)
        for name, request in [("PEM", certpick.Request(pem)), ("DER", certpick.Request(der)),
                              ("file", certpick.Request.from_file(os.path.join(SAMPLES, "sample-request.pem")))]:
            with self.subTest(name):
                # The fields of the record RC_decodep10pemtxt fills.
                s = request.subject
                self.assertEqual(s.common_name, certpick.field_text(record.commonName).decode())
                self.assertEqual(s.country, certpick.field_text(record.country).decode())
                self.assertEqual(s.email, certpick.field_text(record.emailAddress).decode())
                units = [certpick.field_text(u).decode() for u in record.organizationalUnits]
                self.assertEqual(s.organizational_units, [u for u in units if u])
                self.assertEqual(";".join(request.alt_names.dns_names), certpick.field_text(record.dnsNames).decode())
                self.assertEqual(request.alt_names.ip_addresses, [ipaddress.ip_address(bytes(record.ipAddress[:4]))])
                self.assertEqual(request.alt_names.uris, [certpick.field_text(record.uri).decode()])
                self.assertEqual(request.public_key, bytes(record.publicKey[:record.publicKeyLength]))
                self.assertIsNone(request.other_name_value)
                self.assertEqual(s.common_name, "client.example.com")
                self.assertEqual(request.alt_names.dns_names, ["client.example.com", "alt.example.com"])
        self.assertEqual(certpick.decode_request(der).commonName, record.commonName)

    def test_refused_inputs_say_what_to_do(self):
        pem = read(os.path.join(SAMPLES, "sample-request.pem"))
        cases = [
            ("PEM text in a str", lambda: certpick.Request(pem.decode()), TypeError,
             "Request takes bytes, bytearray or memoryview (DER or PEM), not str: for a file use Request.from_file"),
            ("a certificate", lambda: certpick.Request(read(os.path.join(SAMPLES, "sample-cert.pem"))),
             certpick.CertpickInputError, "armour in the input, and not DER (first octet 0x30); a certificate is "
                                          "read by Certificate"),
            ("neither armour nor DER", lambda: certpick.Request(b"hello"), certpick.CertpickInputError,
             "no '-----BEGIN CERTIFICATE REQUEST-----' armour in the input"),
            ("malformed DER", lambda: certpick.Request(b"\x30\x03\x02\x01\x00"), certpick.CertpickError,
             "RC_decodep10pemtxtA failed with"),
        ]
        assert_refusals(self, cases)


def loaded_library_path():
    """The file of the loaded library, from the process's mappings."""
    certpick.library()
    with open("/proc/self/maps") as f:
        paths = {line.split(None, 5)[5].strip() for line in f if "libcertpick" in line}
    return sorted(paths)[0]


@unittest.skipUnless(sys.platform.startswith("linux"), "reads /proc/self/maps")
class Loading(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)

    def copy(self, name):
        path = os.path.join(self.folder, name)
        shutil.copy(loaded_library_path(), path)
        return path

    def test_packaged_first_then_certpick_library_then_system(self):
        packaged, named = self.copy("packaged.so"), self.copy("named.so")
        missing = os.path.join(self.folder, "missing.so")
        cases = [
            ("packaged before CERTPICK_LIBRARY", [("packaged", packaged), ("CERTPICK_LIBRARY", named)], packaged),
            ("CERTPICK_LIBRARY when none is packaged",
             [("packaged", missing), ("CERTPICK_LIBRARY", named), ("system", "libcertpick-absent.so")], named),
            ("the system when neither is there",
             [("packaged", missing), ("CERTPICK_LIBRARY", None), ("system", loaded_library_path())],
             loaded_library_path()),
        ]
        for name, places, expected in cases:
            with self.subTest(name):
                lib, where = certpick.open_library(places)
                self.assertEqual(where, expected)
                self.assertTrue(hasattr(lib, "GetCertInfoList"))

    def test_not_found_names_certpick_library_and_every_place(self):
        missing = os.path.join(self.folder, "missing.so")
        broken = os.path.join(self.folder, "broken.so")
        with open(broken, "wb") as f:
            f.write(b"not a library")
        for named in (None, broken):
            with self.subTest(CERTPICK_LIBRARY=named):
                with self.assertRaises(certpick.CertpickLibraryError) as caught:
                    certpick.open_library([("packaged", missing), ("CERTPICK_LIBRARY", named),
                                           ("system", "libcertpick-absent.so.0")])
                message = str(caught.exception)
                self.assertIsInstance(caught.exception, OSError)
                self.assertIn("%s (no such file)" % missing, message)
                self.assertIn("CERTPICK_LIBRARY (not set)" if named is None else broken + " (", message)
                self.assertIn("libcertpick-absent.so.0 (", message)
                self.assertIn("Set CERTPICK_LIBRARY to the path of libcertpick.so.0", message)

    def test_places_follow_the_environment(self):
        saved = os.environ.pop("CERTPICK_LIBRARY", None)
        try:
            unset = certpick.library_places()
            os.environ["CERTPICK_LIBRARY"] = "/opt/certpick/libcertpick.so.0"
            named = certpick.library_places()
        finally:
            os.environ.pop("CERTPICK_LIBRARY", None)
            if saved is not None:
                os.environ["CERTPICK_LIBRARY"] = saved
        so = "libcertpick.so.%d" % certpick.CERTPICK_VERSION_MAJOR
        inside = os.path.join(os.path.dirname(os.path.abspath(certpick.__file__)), so)
        self.assertEqual(unset, [("packaged", inside), ("CERTPICK_LIBRARY", None), ("system", so),
                                 ("system", "libcertpick.so")])
        self.assertEqual(named[1], ("CERTPICK_LIBRARY", "/opt/certpick/libcertpick.so.0"))

    def test_pe_machine(self):
        def image(machine, at=0x80):
            return b"MZ" + bytes(58) + at.to_bytes(4, "little") + bytes(at - 64) + b"PE\0\0" + \
                machine.to_bytes(2, "little") + bytes(32)
        cases = [("i386", image(0x14C), 0x14C), ("x86-64", image(0x8664), 0x8664),
                 ("header far in", image(0x14C, 0x400), 0x14C), ("ELF", b"\x7fELF" + bytes(200), None),
                 ("no PE signature", image(0x14C)[:0x80] + b"XX\0\0" + bytes(34), None),
                 ("header offset beyond the file", image(0x14C)[:60] + (5000).to_bytes(4, "little"), None)]
        for name, octets, expected in cases:
            with self.subTest(name):
                path = os.path.join(self.folder, "x.dll")
                with open(path, "wb") as f:
                    f.write(octets)
                self.assertEqual(certpick.pe_machine(path), expected)


if __name__ == "__main__":
    unittest.main()
