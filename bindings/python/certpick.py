"""certpick for Python: ctypes declarations of the thirteen exports, the
constants of certpick.h, the two request records, and a small safe layer
(Certificate, decode_request, request_entries) that sizes buffers, handles
the zero octet after texts and the "length equal to capacity reads as 0"
rule, and raises CertpickError naming the result code and its stage. Before
an export that takes no input length it checks that the input holds the
whole element its first header states, and raises CertpickInputError (a
ValueError) otherwise.

The library is loaded on first use: certpick.dll with WinDLL (stdcall) on
Windows, libcertpick.so.MAJOR (or libcertpick.so) with CDLL elsewhere;
CERTPICK_LIBRARY may name the file. Standard library only.
"""
import ctypes
import os
import sys
from ctypes import POINTER, c_char, c_char_p, c_int32, c_uint8, c_uint32

# ---- Constants of certpick.h ------------------------------------------------

# The library's version.
CERTPICK_VERSION_MAJOR = 0
CERTPICK_VERSION_MINOR = 1
CERTPICK_VERSION_PATCH = 0

# Result codes.
CERTPICK_OK = 0
CERTPICK_ERR_NO_RECORD = -1  # a working record cannot be allocated
CERTPICK_ERR_BUFFER_TOO_SMALL = 2  # an output buffer is too small
CERTPICK_ERR_ARGUMENT = 5  # argument out of range; no request header
CERTPICK_ERR_TOO_LONG = 6  # serial number or request attribute too long
CERTPICK_ERR_NO_MEMORY = 10  # working memory cannot be obtained
CERTPICK_ERR_MALFORMED = 11  # certificate, name or extension DER malformed
CERTPICK_ERR_BASE64 = 12  # a character outside the Base64 alphabet
CERTPICK_ERR_NOT_IN_PERIOD = 13  # the moment lies outside the validity period
CERTPICK_ERR_REQUEST_MALFORMED = 14  # request DER malformed

# Offsets added by a stage to the code of the stage it called.
CERTPICK_STAGE_EXTENSIONS = 16
CERTPICK_STAGE_NAME = 32
CERTPICK_STAGE_ENVELOPE = 64
CERTPICK_STAGE_REQUEST = 112
CERTPICK_STAGE_UTF8_TO_ANSI = 128
CERTPICK_STAGE_BMP_TO_UTF8 = 144

# Selector of GetCertInfo.
SELECTOR_ITEM_MASK = 0x3FF  # bits 0 to 9: the item number
SELECTOR_UTF8 = 0x400  # bit 10: BMPString as UTF-8, other values as stored
SELECTOR_SERIAL_FORM_SHIFT = 24  # bits 24 to 31: the serial number form
SERIAL_FORM_RAW = 1
SERIAL_FORM_HEX_UPPER = 2
SERIAL_FORM_HEX_LOWER = 3  # also every other value, 0 included

# Item numbers.
ITEM_TABLE_SLOTS = 512

# Computed items.
ITEM_VERSION = 0
ITEM_SERIAL_NUMBER = 1
ITEM_SIGNATURE_ALGORITHM = 2
ITEM_SIGNATURE_ALGORITHM_NAME = 3
ITEM_NOT_BEFORE = 21
ITEM_NOT_AFTER = 22
ITEM_PUBLIC_KEY = 39
ITEM_USER_PUBLIC_KEY = 40
ITEM_ISSUER_UNIQUE_ID = 41
ITEM_SUBJECT_UNIQUE_ID = 42
ITEM_KEY_USAGE = 44
ITEM_VENDOR_NUMBER = 73
ITEM_AUTHORITY_KEY_ID = 75
ITEM_SUBJECT_KEY_ID = 76
ITEM_BASIC_CONSTRAINTS_CA = 80
ITEM_NETSCAPE_CERT_TYPE = 86
ITEM_OTHER_NAME_VALUE = 116

# Issuer name attributes.
ITEM_ISSUER_COUNTRY = 5
ITEM_ISSUER_ORGANIZATION = 6
ITEM_ISSUER_ORG_UNITS = 7  # all values joined by "||"
ITEM_ISSUER_STATE = 8
ITEM_ISSUER_COMMON_NAME = 9
ITEM_ISSUER_LOCALITY = 10
ITEM_ISSUER_TITLE = 11
ITEM_ISSUER_SURNAME = 12
ITEM_ISSUER_GIVEN_NAME = 13
ITEM_ISSUER_EMAIL = 15
ITEM_ISSUER_POSTAL_ADDRESS = 16
ITEM_ISSUER_POST_OFFICE_BOX = 17
ITEM_ISSUER_POSTAL_CODE = 18
ITEM_ISSUER_TELEPHONE = 19
ITEM_ISSUER_TELEX = 20
ITEM_ISSUER_GENERATION_QUALIFIER = 119

# Subject name attributes.
ITEM_SUBJECT_COUNTRY = 23
ITEM_SUBJECT_ORGANIZATION = 24
ITEM_SUBJECT_ORG_UNIT = 25  # the first value
ITEM_SUBJECT_STATE = 26
ITEM_SUBJECT_COMMON_NAME = 27
ITEM_SUBJECT_LOCALITY = 28
ITEM_SUBJECT_TITLE = 29
ITEM_SUBJECT_SURNAME = 30
ITEM_SUBJECT_GIVEN_NAME = 31
ITEM_SUBJECT_EMAIL = 33
ITEM_SUBJECT_POSTAL_ADDRESS = 34
ITEM_SUBJECT_POST_OFFICE_BOX = 35
ITEM_SUBJECT_POSTAL_CODE = 36
ITEM_SUBJECT_TELEPHONE = 37
ITEM_SUBJECT_TELEX = 38
ITEM_SUBJECT_SERIAL_NUMBER = 88
ITEM_SUBJECT_DESCRIPTION = 89
ITEM_SUBJECT_GENERATION_QUALIFIER = 118
ITEM_SUBJECT_ORG_UNIT_LIST = 220  # the k-th value is item 220 + k

# Extension values.
ITEM_SAN_EMAIL = 43
ITEM_CRL_DISTRIBUTION_POINT = 45
ITEM_EXT_5315_5_1 = 52
ITEM_EXT_5315_5_2 = 53
ITEM_EXT_5315_5_3 = 54
ITEM_EXT_5315_2_3 = 55
ITEM_EXT_5315_2_4 = 57
ITEM_SAN_DNS_NAMES = 58  # joined by ";"
ITEM_SAN_IP_ADDRESS = 59
ITEM_EXT_5315_5_6 = 60
ITEM_EXT_5315_5_8 = 69
ITEM_EXT_5315_5_9 = 70
ITEM_EXT_5315_5_11 = 71
ITEM_EXT_5315_5_12 = 72
ITEM_EXT_5315_2_1 = 74
ITEM_OCSP_URL = 77
ITEM_OCSP_URL_LAST = 78
ITEM_CRL_DISTRIBUTION_POINT_LAST = 79
ITEM_EXT_86_11_7_1 = 81
ITEM_EXT_86_11_7_2 = 82
ITEM_EXT_86_11_7_3 = 83
ITEM_EXT_86_11_7_4 = 84
ITEM_EXT_86_11_7_5 = 85
ITEM_EXT_113731_9 = 100
ITEM_EXT_113731_10 = 101
ITEM_EXT_113731_11 = 102
ITEM_EXT_113731_14 = 103
ITEM_EXT_113731_15 = 104
ITEM_EXT_113731_16 = 105
ITEM_EXT_113731_17 = 106
ITEM_EXT_113731_22 = 107
ITEM_EXT_113731_23 = 108
ITEM_EXT_113731_24 = 109
ITEM_EXT_113731_25 = 110
ITEM_EXT_113731_29 = 111
ITEM_SAN_URI = 112
ITEM_ISSUER_ALT_EMAIL = 113
ITEM_ISSUER_ALT_URI = 114
ITEM_EXT_86_11_7_9 = 131
ITEM_EXT_86_11_7_11 = 132
ITEM_EXT_10260_1 = 141
ITEM_EXT_10260_2 = 142
ITEM_EXT_10260_4 = 143
ITEM_EXT_10260_3 = 144
ITEM_EXT_10260_5 = 145
ITEM_EXT_10260_1_DIGIT = 230
ITEM_EXT_10260_1_VALUE = 231

# Request result layouts.
REQUEST_TEXT_FIELD_SIZE = 256
REQUEST_DNS_NAMES_SIZE = 4096
REQUEST_PUBLIC_KEY_SIZE = 1024
REQUEST_ORG_UNIT_SLOTS = 10

# Sizes of the two request layouts, in octets.
REQUEST_ENTRY_SIZE = 12
REQUEST_RECORD_SIZE = 10248
REQUEST_LIST_MIN_ENTRIES = 23
CERTPICK_ALGORITHM_SIZE = 255
CERTPICK_MODULUS_SIZE = 1024

# Exports.

# Returns the total size (header plus content) of the DER element at element.

# Encodes one element from a tag (low octet) and value octets.

# Base64 encoding and decoding of bare text (no armour, no line breaks).

# The modulus of the certificate's RSA public key, without its leading zero.

# Decodes a PEM-armoured PKCS#10 request into the fixed record.

# ---- Records ----------------------------------------------------------------


class RequestEntry(ctypes.Structure):
    """One value of a decoded request: item (0 ends the list), offset in the
    pool, length (no zero octet counted). 12 octets."""
    _fields_ = [("item", c_int32), ("offset", c_int32), ("length", c_int32)]


class RequestRecord(ctypes.Structure):
    """The fixed record of RC_decodep10pemtxt: 10,248 octets. Text fields end
    with a zero octet; publicKey and otherNameValue carry a length."""
    _text = c_char * REQUEST_TEXT_FIELD_SIZE
    _fields_ = [
        ("publicKey", c_uint8 * REQUEST_PUBLIC_KEY_SIZE),
        ("publicKeyLength", c_int32),
        ("country", _text),
        ("organization", _text),
        ("organizationalUnit", _text),
        ("stateOrProvince", _text),
        ("commonName", _text),
        ("locality", _text),
        ("emailAddress", _text),
        ("otherNameValue", c_uint8 * REQUEST_TEXT_FIELD_SIZE),
        ("otherNameValueLength", c_int32),
        ("dnsNames", c_char * REQUEST_DNS_NAMES_SIZE),
        ("ipAddress", c_uint8 * REQUEST_TEXT_FIELD_SIZE),
        ("uri", _text),
        ("organizationalUnits", _text * REQUEST_ORG_UNIT_SLOTS),
    ]


# Sizes and offsets as certpick.h fixes them; checked when the library loads.
LAYOUT = {
    "RequestEntry": (REQUEST_ENTRY_SIZE, {"offset": 4, "length": 8}),
    "RequestRecord": (REQUEST_RECORD_SIZE, {
        "publicKeyLength": 1024, "country": 1028, "organization": 1284,
        "organizationalUnit": 1540, "stateOrProvince": 1796, "commonName": 2052,
        "locality": 2308, "emailAddress": 2564, "otherNameValue": 2820,
        "otherNameValueLength": 3076, "dnsNames": 3080, "ipAddress": 7176,
        "uri": 7432, "organizationalUnits": 7688}),
}


def check_layout():
    """Raises AssertionError when a record differs from certpick.h."""
    for record in (RequestEntry, RequestRecord):
        size, offsets = LAYOUT[record.__name__]
        if ctypes.sizeof(record) != size:
            raise AssertionError("sizeof(%s) is %d, certpick.h has %d"
                                 % (record.__name__, ctypes.sizeof(record), size))
        for field, offset in offsets.items():
            actual = getattr(record, field).offset
            if actual != offset:
                raise AssertionError("%s.%s lies at %d, certpick.h has %d"
                                     % (record.__name__, field, actual, offset))


# ---- The thirteen exports ---------------------------------------------------

_octets = POINTER(c_uint8)
_int = POINTER(c_int32)

# name: (argument types); every export returns a signed 32-bit int.
PROTOTYPES = {
    "GetCertInfo": (c_int32, _octets, c_uint32, _int, _int, _octets),
    "CerExpand": (_octets, _octets, _int, _octets, _int, _octets, _int),
    "getcertlen": (_octets,),
    "getTVL": (_octets, _octets, _int, _int),
    "encodeTVL": (c_int32, _octets, c_int32, _octets, _int),
    "DerToPem": (_octets, c_int32, c_char_p, _int),
    "PemToDer": (c_char_p, c_int32, _octets, _int),
    "EncodePEMBlock": (c_char_p, _int, _octets, c_int32),
    "DecodePEMBlock": (_octets, _int, c_char_p, c_int32),
    "GetUsrPubKey": (_octets, _octets, _int),
    "GetPreCertVerified": (c_int32, _octets, _octets, _int, _octets, _int, _octets, _int, _octets),
    "RC_decodep10pemtxt": (c_char_p, c_int32, POINTER(RequestRecord)),
    "RC_decodep10pemtxtA": (c_char_p, c_int32, POINTER(RequestEntry), _octets, _int),
}

_library = None


def library():
    """The loaded library, its exports declared."""
    global _library
    if _library is None:
        check_layout()
        name = os.environ.get("CERTPICK_LIBRARY")
        if sys.platform == "win32":
            lib = ctypes.WinDLL(name or "certpick.dll")
        elif name:
            lib = ctypes.CDLL(name)
        else:
            try:
                lib = ctypes.CDLL("libcertpick.so.%d" % CERTPICK_VERSION_MAJOR)
            except OSError:
                lib = ctypes.CDLL("libcertpick.so")
        for name, argtypes in PROTOTYPES.items():
            function = getattr(lib, name)
            function.argtypes = argtypes
            function.restype = c_int32
        _library = lib
    return _library


# ---- Result codes -----------------------------------------------------------

_STAGES = [
    (CERTPICK_STAGE_BMP_TO_UTF8, "BMPString to UTF-8 conversion"),
    (CERTPICK_STAGE_UTF8_TO_ANSI, "UTF-8 to ANSI conversion"),
    (CERTPICK_STAGE_REQUEST, "request envelope"),
    (CERTPICK_STAGE_ENVELOPE, "certificate envelope"),
    (CERTPICK_STAGE_NAME, "distinguished name"),
    (CERTPICK_STAGE_EXTENSIONS, "extensions"),
]

MEANINGS = {
    CERTPICK_ERR_NO_RECORD: "a working record cannot be allocated",
    CERTPICK_ERR_BUFFER_TOO_SMALL: "an output buffer is too small",
    CERTPICK_ERR_ARGUMENT: "an argument is out of range, or no request header",
    CERTPICK_ERR_TOO_LONG: "a serial number or request attribute is too long",
    CERTPICK_ERR_NO_MEMORY: "working memory cannot be obtained",
    CERTPICK_ERR_MALFORMED: "malformed DER",
    CERTPICK_ERR_BASE64: "a character outside the Base64 alphabet",
    CERTPICK_ERR_NOT_IN_PERIOD: "the moment lies outside the validity period",
    CERTPICK_ERR_REQUEST_MALFORMED: "malformed request DER",
}


def stage_of(code):
    """(stage offset, stage name) of a result code; (0, "call") for none."""
    for offset, name in _STAGES:
        if code >= offset:
            return offset, name
    return 0, "call"


class CertpickError(Exception):
    """A failed call: code, stage_offset, base_code, stage and meaning."""

    def __init__(self, call, code):
        self.code = code
        self.stage_offset, self.stage = stage_of(code)
        self.base_code = code - self.stage_offset
        self.meaning = MEANINGS.get(self.base_code, "unknown code")
        Exception.__init__(self, "%s failed with %d (%s: %s)" % (call, code, self.stage, self.meaning))


_TOO_SMALL = (CERTPICK_ERR_BUFFER_TOO_SMALL,
              CERTPICK_ERR_BUFFER_TOO_SMALL + CERTPICK_STAGE_UTF8_TO_ANSI,
              CERTPICK_ERR_BUFFER_TOO_SMALL + CERTPICK_STAGE_BMP_TO_UTF8)


def _buffer(data):
    return (c_uint8 * max(len(data), 1)).from_buffer_copy(bytes(data) or b"\0")


# ---- Whole elements ---------------------------------------------------------


class CertpickInputError(ValueError):
    """An input refused before a call that takes no input length (CerExpand,
    GetUsrPubKey, getTVL, getcertlen): it does not hold the whole element its
    first header states (claimed octets, held octets), or the header states no
    size (claimed is None: the indefinite form)."""

    def __init__(self, message, claimed=None, held=None):
        ValueError.__init__(self, message)
        self.claimed = claimed
        self.held = held


def stated_size(der):
    """The size of the element that the first header of der states, as
    getcertlen measures it but in full: no wrap for a four-octet length near
    2^32. None for the indefinite form (first length octet 0x80). The header
    is read from a copy padded with zero octets, so a short input is read no
    further than it goes."""
    header = bytes(der[:6]) + bytes(6)
    first = header[1]
    if first == 0x80:
        return None
    if first == 0x81:
        return 3 + header[2]
    if first == 0x82:
        return 4 + int.from_bytes(header[2:4], "big")
    if first == 0x84:
        return 6 + int.from_bytes(header[2:6], "big")
    return 2 + first


def check_whole_element(der):
    """Raises CertpickInputError unless der holds the whole element its first
    header states, so that an export that takes no length reads inside it. A
    size beyond a signed 32-bit length is refused too: the library reads such
    an element by each part's own length."""
    claimed = stated_size(der)
    if claimed is None:
        raise CertpickInputError("indefinite length: the element states no size", None, len(der))
    if claimed > len(der):
        raise CertpickInputError("truncated: the element claims %d octets, the input holds %d"
                                 % (claimed, len(der)), claimed, len(der))
    if claimed > 0x7FFFFFFF:
        raise CertpickInputError("too long: the element claims %d octets, more than a call can pass"
                                 % claimed, claimed, len(der))


# ---- Certificates -----------------------------------------------------------


class Certificate:
    """One DER certificate and the items GetCertInfo reads from it."""

    def __init__(self, der):
        if not der:
            raise ValueError("no certificate")
        self.der = bytes(der)
        self._cert = _buffer(self.der)

    def integer(self, item):
        """An item whose answer is an integer: ITEM_VERSION, ITEM_KEY_USAGE (-1
        when absent; first octet of the bits << 8 | second octet),
        ITEM_BASIC_CONSTRAINTS_CA, ITEM_NETSCAPE_CERT_TYPE, ITEM_VENDOR_NUMBER."""
        integer, length = c_int32(0), c_int32(0)
        r = library().GetCertInfo(len(self.der), self._cert, item, ctypes.byref(integer),
                                  ctypes.byref(length), None)
        if r != CERTPICK_OK:
            raise CertpickError("GetCertInfo(%d)" % item, r)
        return integer.value

    def octets(self, selector):
        """The octets of an item as the selector asks for them, without the
        zero octet that ends a text; empty when the item is absent.

        There is no size query: the call is repeated with a larger buffer on
        "too small" (2, 130, 146). A value that exactly fills the buffer
        reports length 0, so a 0 is confirmed with one octet more."""
        limit = 4 * len(self.der) + 64
        capacity = min(256, limit)
        confirming = False
        while True:
            buffer = (c_uint8 * capacity)()
            integer, length = c_int32(0), c_int32(capacity)
            r = library().GetCertInfo(len(self.der), self._cert, selector, ctypes.byref(integer),
                                      ctypes.byref(length), buffer)
            if r == CERTPICK_OK:
                if length.value != 0 or confirming:
                    if not 0 <= length.value <= capacity:
                        raise AssertionError("length %d" % length.value)
                    return bytes(buffer[:length.value])
                confirming = True
                capacity += 1
            elif r in _TOO_SMALL and capacity < limit:
                capacity = min(limit, capacity * 2)
            else:
                raise CertpickError("GetCertInfo(0x%X)" % selector, r)

    def text(self, item):
        """A text item as str: asked for with SELECTOR_UTF8, so that UTF8String
        and BMPString values come as UTF-8 (T61String octets as stored, read
        here as Latin-1 where they are not UTF-8)."""
        raw = self.octets(item | SELECTOR_UTF8)
        try:
            return raw.decode("utf-8")
        except UnicodeDecodeError:
            return raw.decode("latin-1")

    def serial_hex(self):
        """The serial number in upper-case hexadecimal."""
        selector = ITEM_SERIAL_NUMBER | (SERIAL_FORM_HEX_UPPER << SELECTOR_SERIAL_FORM_SHIFT)
        return self.octets(selector).decode("ascii")

    def modulus(self):
        """The modulus of the RSA public key (GetUsrPubKey). GetUsrPubKey takes
        no length and reads the certificate at the size its header states, so
        an input that does not hold that much raises CertpickInputError."""
        check_whole_element(self.der)
        buffer = (c_uint8 * CERTPICK_MODULUS_SIZE)()
        length = c_int32(0)
        r = library().GetUsrPubKey(self._cert, buffer, ctypes.byref(length))
        if r != CERTPICK_OK:
            raise CertpickError("GetUsrPubKey", r)
        return bytes(buffer[:length.value])

    def valid_at(self, moment):
        """Whether the moment (YYMMDDHHMMSS, as in a UTCTime) lies within the
        validity period (GetPreCertVerified)."""
        if len(moment) != 12 or not moment.isdigit():
            raise ValueError("moment is YYMMDDHHMMSS")
        time = _buffer(b"\x17\x0d" + moment.encode("ascii") + b"Z")
        n = len(self.der)
        body, signature = (c_uint8 * n)(), (c_uint8 * n)()
        algorithm = (c_uint8 * CERTPICK_ALGORITHM_SIZE)()
        lengths = [c_int32(0) for _ in range(3)]
        r = library().GetPreCertVerified(n, self._cert, time, ctypes.byref(lengths[0]), body,
                                         ctypes.byref(lengths[1]), algorithm,
                                         ctypes.byref(lengths[2]), signature)
        if r == CERTPICK_ERR_NOT_IN_PERIOD:
            return False
        if r != CERTPICK_OK:
            raise CertpickError("GetPreCertVerified", r)
        return True


# ---- Requests ---------------------------------------------------------------


def field_text(field):
    """The text of a record field (up to its zero octet), in the ANSI code
    page as bytes."""
    return bytes(field).split(b"\0", 1)[0]


def decode_request(pem):
    """The RequestRecord of a PEM-armoured request (str or bytes)."""
    text = pem.encode("ascii") if isinstance(pem, str) else bytes(pem)
    record = RequestRecord()
    r = library().RC_decodep10pemtxt(text, len(text), ctypes.byref(record))
    if r != CERTPICK_OK:
        raise CertpickError("RC_decodep10pemtxt", r)
    return record


def request_entries(pem, pool_capacity=16384):
    """The request as a list of (item, octets) over a pool of pool_capacity."""
    text = pem.encode("ascii") if isinstance(pem, str) else bytes(pem)
    entries = (RequestEntry * REQUEST_LIST_MIN_ENTRIES)()
    pool = (c_uint8 * pool_capacity)()
    capacity = c_int32(pool_capacity)
    r = library().RC_decodep10pemtxtA(text, len(text), entries, pool, ctypes.byref(capacity))
    if r != CERTPICK_OK:
        raise CertpickError("RC_decodep10pemtxtA", r)
    result = []
    for entry in entries:
        if entry.item == 0:
            break
        if entry.offset < 0 or entry.length < 0 or entry.offset > pool_capacity - entry.length:
            raise AssertionError("entry lies outside the pool")
        result.append((entry.item, bytes(pool[entry.offset:entry.offset + entry.length])))
    return result
