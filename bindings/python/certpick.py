"""certpick for Python: ctypes declarations of the fourteen exports, the
constants of certpick.h, the two request records and CertInfoEntry, and a
safe layer over them.

    cert = certpick.Certificate.from_file("server.pem")   # DER or PEM
    cert.subject.common_name, cert.not_after, cert.alt_names.dns_names
    for ca in certpick.Certificate.all_from("/etc/ssl/certs/ca-certificates.crt"): ...
    certpick.Request(open("client.csr", "rb").read()).subject.common_name

A Certificate reads every item it offers with one GetCertInfoList call (one
decoding) and gives them as Python values: dates as datetime in UTC, IP
addresses as ipaddress objects, key usage as KeyUsage flags, alternative
names as lists (AltNames), names as Name, the serial number as text and
int; text(), integer(), octets() and answer() give single items. A Request
decodes a PEM or DER request with one RC_decodep10pemtxtA call. Failures
raise CertpickError (the result code and its stage); arguments refused
before a call raise CertpickInputError (a ValueError), among them an item
number the header does not name, an integer item asked for as text,
selector bits beyond the item, and an input that does not hold the whole
element its first header states before an export that takes no length.

The library is loaded on first use from the first of these that loads: the
library inside the package (a wheel carries libcertpick.so.MAJOR, or the
certpick.dll of its Python's width), the file CERTPICK_LIBRARY names, the
system's loader (libcertpick.so.MAJOR or libcertpick.so; certpick.dll);
WinDLL (stdcall) on Windows, CDLL elsewhere. CertpickLibraryError names the
places tried. Standard library only.
"""
import base64
import ctypes
import datetime
import enum
import ipaddress
import os
import re
import struct
import sys
from typing import List, NamedTuple, Union
from ctypes import POINTER, c_char, c_char_p, c_int32, c_uint8, c_uint32

# ---- Constants of certpick.h ------------------------------------------------

# The library's version.
CERTPICK_VERSION_MAJOR = 0
CERTPICK_VERSION_MINOR = 1
CERTPICK_VERSION_PATCH = 0
__version__ = "%d.%d.%d" % (CERTPICK_VERSION_MAJOR, CERTPICK_VERSION_MINOR, CERTPICK_VERSION_PATCH)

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
CERT_INFO_ENTRY_SIZE = 20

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


class CertInfoEntry(ctypes.Structure):
    """One entry of GetCertInfoList (20 octets): the selector in; out what
    GetCertInfo gives for it (result, integer) and where its value lies in
    the pool (offset, length; a zero octet follows it)."""
    _fields_ = [("selector", c_int32), ("result", c_int32), ("integer", c_int32),
                ("offset", c_int32), ("length", c_int32)]


# Sizes and offsets as certpick.h fixes them; checked when the library loads.
LAYOUT = {
    "RequestEntry": (REQUEST_ENTRY_SIZE, {"offset": 4, "length": 8}),
    "CertInfoEntry": (CERT_INFO_ENTRY_SIZE, {"selector": 0, "result": 4, "integer": 8, "offset": 12,
                                             "length": 16}),
    "RequestRecord": (REQUEST_RECORD_SIZE, {
        "publicKeyLength": 1024, "country": 1028, "organization": 1284,
        "organizationalUnit": 1540, "stateOrProvince": 1796, "commonName": 2052,
        "locality": 2308, "emailAddress": 2564, "otherNameValue": 2820,
        "otherNameValueLength": 3076, "dnsNames": 3080, "ipAddress": 7176,
        "uri": 7432, "organizationalUnits": 7688}),
}


def check_layout():
    """Raises AssertionError when a record differs from certpick.h."""
    for record in (RequestEntry, RequestRecord, CertInfoEntry):
        size, offsets = LAYOUT[record.__name__]
        if ctypes.sizeof(record) != size:
            raise AssertionError("sizeof(%s) is %d, certpick.h has %d"
                                 % (record.__name__, ctypes.sizeof(record), size))
        for field, offset in offsets.items():
            actual = getattr(record, field).offset
            if actual != offset:
                raise AssertionError("%s.%s lies at %d, certpick.h has %d"
                                     % (record.__name__, field, actual, offset))


# ---- The exports ------------------------------------------------------------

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
    "GetCertInfoList": (c_int32, _octets, POINTER(CertInfoEntry), c_int32, _octets, _int),
}

# ---- Loading the library ----------------------------------------------------


class CertpickLibraryError(OSError):
    """The native library could not be loaded from any place library()
    looks (tried: a list of (place, why it failed))."""

    def __init__(self, tried):
        self.tried = tried
        width = 8 * ctypes.sizeof(ctypes.c_void_p)
        wanted = ("the %d-bit certpick.dll (the %s folder of the release archive)"
                  % (width, "x64" if width == 64 else "x86") if sys.platform == "win32"
                  else "libcertpick.so.%d" % CERTPICK_VERSION_MAJOR)
        OSError.__init__(self, "certpick's native library could not be loaded; tried %s. Set CERTPICK_LIBRARY "
                         "to the path of %s, or install a certpick wheel, which carries it"
                         % ("; ".join("%s (%s)" % place for place in tried), wanted))


# The library file inside the package, and the names the system's loader
# is asked for. On Windows a wheel carries the DLL of its Python's width.
if sys.platform == "win32":
    _PACKAGED_FILE = "certpick.dll"
    _SYSTEM_NAMES = ("certpick.dll",)
else:
    _PACKAGED_FILE = "libcertpick.so.%d" % CERTPICK_VERSION_MAJOR
    _SYSTEM_NAMES = ("libcertpick.so.%d" % CERTPICK_VERSION_MAJOR, "libcertpick.so")

# PE machine types of the two Windows widths.
_PE_MACHINE_I386 = 0x14C
_PE_MACHINE_AMD64 = 0x8664


def pe_machine(path):
    """The machine type in the PE header of a DLL (0x14C for i386,
    0x8664 for x86-64), or None when the file is not a PE image."""
    try:
        with open(path, "rb") as f:
            head = f.read(4096)
    except OSError:
        return None
    if len(head) < 64 or head[:2] != b"MZ":
        return None
    at = int.from_bytes(head[60:64], "little")
    if at > len(head) - 6 or head[at:at + 4] != b"PE\0\0":
        return None
    return int.from_bytes(head[at + 4:at + 6], "little")


def library_places():
    """Where library() looks, in order, as (place, path or name): the
    library inside this package, the file CERTPICK_LIBRARY names, then the
    system's loader (its search path)."""
    here = os.path.dirname(os.path.abspath(__file__))
    named = os.environ.get("CERTPICK_LIBRARY")
    return ([("packaged", os.path.join(here, _PACKAGED_FILE)),
             ("CERTPICK_LIBRARY", named or None)]
            + [("system", name) for name in _SYSTEM_NAMES])


def open_library(places):
    """The first of places (as library_places gives them) that loads, as
    (ctypes library, path or name). A file that is missing, or on Windows a
    DLL of the other width, is passed over. Raises CertpickLibraryError,
    which names every place and why it failed, when none loads."""
    loader = ctypes.WinDLL if sys.platform == "win32" else ctypes.CDLL
    wanted = _PE_MACHINE_AMD64 if ctypes.sizeof(ctypes.c_void_p) == 8 else _PE_MACHINE_I386
    tried = []
    for place, where in places:
        if where is None:
            tried.append((place, "not set"))
            continue
        if place != "system":
            if not os.path.isfile(where):
                tried.append((where, "no such file"))
                continue
            if sys.platform == "win32" and pe_machine(where) not in (wanted, None):
                tried.append((where, "a DLL for the other width; this Python is %d-bit"
                              % (8 * ctypes.sizeof(ctypes.c_void_p))))
                continue
        try:
            return loader(where), where
        except OSError as e:
            tried.append((where, str(e) or type(e).__name__))
    raise CertpickLibraryError(tried)


_library = None
_library_location = None


def library():
    """The loaded library, its exports declared; loaded on first use from
    the first of library_places() that loads."""
    global _library, _library_location
    if _library is None:
        check_layout()
        lib, where = open_library(library_places())
        missing = [name for name in PROTOTYPES if not hasattr(lib, name)]
        if missing:
            raise CertpickLibraryError([(where, "loaded, but it lacks %s: a library older than this module"
                                         % ", ".join(missing))])
        for name, argtypes in PROTOTYPES.items():
            function = getattr(lib, name)
            function.argtypes = argtypes
            function.restype = c_int32
        _library, _library_location = lib, where
    return _library


def library_location():
    """The path (or, through the system's loader, the name) of the loaded
    library."""
    library()
    return _library_location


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


def _offered_selectors():
    """The selectors a Certificate reads in its one list call: every item
    number the header names and the subject's first ten organizational
    units (220 to 229), each as stored and with SELECTOR_UTF8, and the serial
    number in its three forms."""
    items = sorted({v for k, v in globals().items() if k.startswith("ITEM_") and k != "ITEM_TABLE_SLOTS"}
                   | set(range(ITEM_SUBJECT_ORG_UNIT_LIST, ITEM_SUBJECT_ORG_UNIT_LIST + 10)))
    serial = [ITEM_SERIAL_NUMBER | (form << SELECTOR_SERIAL_FORM_SHIFT)
              for form in (SERIAL_FORM_RAW, SERIAL_FORM_HEX_UPPER, SERIAL_FORM_HEX_LOWER)]
    return tuple(items + [item | SELECTOR_UTF8 for item in items] + serial)


def _entry_octets(selectors):
    """CertInfoEntry records of the selectors, the answers zero, as octets."""
    fields = []
    for selector in selectors:
        fields += [c_int32(selector & 0xFFFFFFFF).value, 0, 0, 0, 0]
    return struct.pack("=%di" % len(fields), *fields)


OFFERED_SELECTORS = _offered_selectors()
_OFFERED_INDEX = {selector: i for i, selector in enumerate(OFFERED_SELECTORS)}
_OFFERED_ENTRIES = _entry_octets(OFFERED_SELECTORS)


def certificate_list(der, selectors, pool_length=None):
    """GetCertInfoList over der for the selectors, every entry answered:
    (entries, the pool's used octets as bytes; entry_value reads an entry's
    value from them). The first call takes a pool of pool_length octets (by
    default one sized from the certificate and the number of selectors); when
    it answers 2 it is made again with the pool length it reports. Raises
    CertpickError when the call itself fails."""
    der = bytes(der)
    cert = _buffer(der)
    count = len(selectors)
    entries = (CertInfoEntry * max(count, 1))()
    if count:
        octets = _OFFERED_ENTRIES if selectors is OFFERED_SELECTORS else _entry_octets(selectors)
        ctypes.memmove(entries, octets, len(octets))
    length = 2 * len(der) + 16 * count if pool_length is None else pool_length
    for _ in range(3):
        pool = (c_uint8 * max(length, 1))()
        used = c_int32(length)
        r = library().GetCertInfoList(len(der), cert, entries, count, pool, ctypes.byref(used))
        if r == CERTPICK_OK:
            if not 0 <= used.value <= length:
                raise AssertionError("pool length %d of %d" % (used.value, length))
            return entries, ctypes.string_at(pool, used.value)
        if r != CERTPICK_ERR_BUFFER_TOO_SMALL or used.value <= length:
            raise CertpickError("GetCertInfoList", r)
        length = used.value
    raise CertpickError("GetCertInfoList", CERTPICK_ERR_BUFFER_TOO_SMALL)


def entry_value(entry, pool):
    """The octets of an answered entry in the pool certificate_list gave."""
    if entry.offset < 0 or entry.length < 0 or entry.offset > len(pool) - entry.length:
        raise AssertionError("entry at %d, %d octets, lies outside the pool of %d"
                             % (entry.offset, entry.length, len(pool)))
    return pool[entry.offset:entry.offset + entry.length]


def modulus(der):
    """The modulus of the certificate's RSA public key (GetUsrPubKey).
    GetUsrPubKey takes no length and reads the certificate at the size its
    header states, so an input that does not hold that much raises
    CertpickInputError before the call."""
    der = bytes(der)
    check_whole_element(der)
    buffer = (c_uint8 * CERTPICK_MODULUS_SIZE)()
    length = c_int32(0)
    r = library().GetUsrPubKey(_buffer(der), buffer, ctypes.byref(length))
    if r != CERTPICK_OK:
        raise CertpickError("GetUsrPubKey", r)
    return bytes(buffer[:length.value])


def valid_at(der, moment):
    """Whether the moment lies within the certificate's validity period
    (GetPreCertVerified): a timezone-aware datetime, or the text
    YYMMDDHHMMSS (as in a UTCTime, in UTC)."""
    if isinstance(moment, datetime.datetime):
        if moment.utcoffset() is None:
            raise CertpickInputError("the moment is a naive datetime: give it a time zone (tzinfo=timezone.utc)")
        moment = moment.astimezone(datetime.timezone.utc).strftime("%y%m%d%H%M%S")
    if not isinstance(moment, str) or not re.fullmatch("[0-9]{12}", moment):
        raise CertpickInputError("the moment is a timezone-aware datetime or the text YYMMDDHHMMSS, not %r" % (moment,))
    der = bytes(der)
    time = _buffer(b"\x17\x0d" + moment.encode("ascii") + b"Z")
    n = len(der)
    body, signature = (c_uint8 * max(n, 1))(), (c_uint8 * max(n, 1))()
    algorithm = (c_uint8 * CERTPICK_ALGORITHM_SIZE)()
    lengths = [c_int32(0) for _ in range(3)]
    r = library().GetPreCertVerified(n, _buffer(der), time, ctypes.byref(lengths[0]), body,
                                     ctypes.byref(lengths[1]), algorithm, ctypes.byref(lengths[2]), signature)
    if r == CERTPICK_ERR_NOT_IN_PERIOD:
        return False
    if r != CERTPICK_OK:
        raise CertpickError("GetPreCertVerified", r)
    return True


# ---- Items and their Python values ------------------------------------------

# Item numbers by name, for messages; with the subject's organizational
# units the Certificate offers, the items text() and friends accept.
_ITEM_NAMES = {v: k for k, v in sorted(globals().items()) if k.startswith("ITEM_") and k != "ITEM_TABLE_SLOTS"}
_ORG_UNIT_ITEMS = range(ITEM_SUBJECT_ORG_UNIT_LIST, ITEM_SUBJECT_ORG_UNIT_LIST + REQUEST_ORG_UNIT_SLOTS)
# Items answered by an integer alone, items whose value is octets rather than
# text, and the items that have an integer beside a value.
INTEGER_ITEMS = (ITEM_VERSION, ITEM_KEY_USAGE, ITEM_VENDOR_NUMBER, ITEM_BASIC_CONSTRAINTS_CA,
                 ITEM_NETSCAPE_CERT_TYPE)
OCTET_ITEMS = (ITEM_PUBLIC_KEY, ITEM_USER_PUBLIC_KEY, ITEM_ISSUER_UNIQUE_ID, ITEM_SUBJECT_UNIQUE_ID,
               ITEM_SAN_IP_ADDRESS, ITEM_AUTHORITY_KEY_ID, ITEM_SUBJECT_KEY_ID, ITEM_OTHER_NAME_VALUE)
_WITH_INTEGER = INTEGER_ITEMS + (ITEM_SERIAL_NUMBER, ITEM_SIGNATURE_ALGORITHM, ITEM_PUBLIC_KEY,
                                 ITEM_USER_PUBLIC_KEY)
# Selector bits that are neither the item, SELECTOR_UTF8 nor a serial form.
_UNUSED_SELECTOR_BITS = 0xFFFFFFFF & ~(SELECTOR_ITEM_MASK | SELECTOR_UTF8 | (0xFF << SELECTOR_SERIAL_FORM_SHIFT))


def _item_label(item):
    name = _ITEM_NAMES.get(item)
    if name is None and item in _ORG_UNIT_ITEMS:
        name = "ITEM_SUBJECT_ORG_UNIT_LIST + %d" % (item - ITEM_SUBJECT_ORG_UNIT_LIST)
    return "item %d (%s)" % (item, name)


def _checked_selector(selector, use):
    """selector, refused unless it is an int from 0 to 2^32 - 1."""
    if isinstance(selector, bool) or not isinstance(selector, int):
        raise TypeError("%s takes an int (an ITEM_ constant), not %s" % (use, type(selector).__name__))
    if not 0 <= selector <= 0xFFFFFFFF:
        raise CertpickInputError("%s: %d is no selector (0 to 2^32 - 1)" % (use, selector))
    return selector


def _checked_item(selector, use):
    """The item number of selector, refused unless the header names it (or
    it is one of the subject's first ten organizational units)."""
    item = selector & SELECTOR_ITEM_MASK
    if item not in _ITEM_NAMES and item not in _ORG_UNIT_ITEMS:
        raise CertpickInputError("%s: there is no item %d; the items are the ITEM_ constants of certpick, and "
                                 "ITEM_SUBJECT_ORG_UNIT_LIST + 0 to 9 for the subject's organizational units"
                                 % (use, item))
    return item


def _bare_item(item, use):
    """item, refused unless it is an item number the header names, with no
    selector bits beyond bits 0 to 9."""
    _checked_selector(item, use)
    if item > SELECTOR_ITEM_MASK:
        raise CertpickInputError("%s takes an item number (bits 0 to 9); the selector bits 0x%X beyond it are "
                                 "refused: use octets(selector) for SELECTOR_UTF8 or a serial form"
                                 % (use, item & ~SELECTOR_ITEM_MASK))
    return _checked_item(item, use)


def _utf8_text(raw):
    """Octets asked for with SELECTOR_UTF8 as str: UTF8String and BMPString
    values come as UTF-8, T61String octets as stored (read as Latin-1 where
    they are not UTF-8)."""
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("latin-1")


def _ansi_text(raw):
    """Text in the ANSI code page (the request's values) as str: the system's
    ANSI code page on Windows; natively the locale's code set, UTF-8 in
    practice (Latin-1 where the octets are not UTF-8)."""
    if sys.platform == "win32":
        return raw.decode("mbcs", "replace")
    return _utf8_text(raw)


class CertpickValueError(ValueError):
    """A value the library answered that does not convert to its Python type
    (a date that is not YYYYMMDDHHMMSS, a month 13); text() and octets()
    still give it as the library does."""


def utc_datetime(text, what="date"):
    """The text YYYYMMDDHHMMSS of a validity date as a timezone-aware
    datetime in UTC; None for an empty text. Raises CertpickValueError for
    any other text."""
    if not text:
        return None
    if not re.fullmatch("[0-9]{14}", text):
        raise CertpickValueError("%s %r is not YYYYMMDDHHMMSS" % (what, text))
    try:
        return datetime.datetime(int(text[0:4]), int(text[4:6]), int(text[6:8]), int(text[8:10]),
                                 int(text[10:12]), int(text[12:14]), tzinfo=datetime.timezone.utc)
    except ValueError as e:
        raise CertpickValueError("%s %r is no date (%s)" % (what, text, e)) from None


def ip_addresses(raw):
    """The address of an iPAddress value (4 or 16 octets) as a list of one
    ipaddress object; empty for any other length, such as the string value
    the same item holds from another extension."""
    return [ipaddress.ip_address(raw)] if len(raw) in (4, 16) else []


class KeyUsage(enum.Flag):
    """The key usage bits (ITEM_KEY_USAGE): the first octet of the BIT
    STRING shifted left by 8, or'ed with the second."""
    DIGITAL_SIGNATURE = 0x8000
    NON_REPUDIATION = 0x4000
    KEY_ENCIPHERMENT = 0x2000
    DATA_ENCIPHERMENT = 0x1000
    KEY_AGREEMENT = 0x0800
    KEY_CERT_SIGN = 0x0400
    CRL_SIGN = 0x0200
    ENCIPHER_ONLY = 0x0100
    DECIPHER_ONLY = 0x0080

    @classmethod
    def of(cls, integer):
        """The flags of the library's integer; None for -1 (no key usage).
        Bits that name no usage (the rest of the second octet) are dropped."""
        if integer < 0:
            return None
        return cls(integer & 0xFF80)


class AltNames(NamedTuple):
    """Alternative names as the library reports them: each item holds the
    last name of its kind, except the DNS names, which it joins with ";"."""
    dns_names: List[str]
    emails: List[str]
    ip_addresses: List[Union[ipaddress.IPv4Address, ipaddress.IPv6Address]]
    uris: List[str]


class Name:
    """The attributes of a distinguished name that the library reads, each
    a str (None when absent), and organizational_units, a list: the
    subject's first ten, or every one of the issuer's."""

    # field: (issuer item, subject item); None where the library keeps no item.
    FIELDS = {
        "country": (ITEM_ISSUER_COUNTRY, ITEM_SUBJECT_COUNTRY),
        "organization": (ITEM_ISSUER_ORGANIZATION, ITEM_SUBJECT_ORGANIZATION),
        "state": (ITEM_ISSUER_STATE, ITEM_SUBJECT_STATE),
        "common_name": (ITEM_ISSUER_COMMON_NAME, ITEM_SUBJECT_COMMON_NAME),
        "locality": (ITEM_ISSUER_LOCALITY, ITEM_SUBJECT_LOCALITY),
        "title": (ITEM_ISSUER_TITLE, ITEM_SUBJECT_TITLE),
        "surname": (ITEM_ISSUER_SURNAME, ITEM_SUBJECT_SURNAME),
        "given_name": (ITEM_ISSUER_GIVEN_NAME, ITEM_SUBJECT_GIVEN_NAME),
        "email": (ITEM_ISSUER_EMAIL, ITEM_SUBJECT_EMAIL),
        "postal_address": (ITEM_ISSUER_POSTAL_ADDRESS, ITEM_SUBJECT_POSTAL_ADDRESS),
        "post_office_box": (ITEM_ISSUER_POST_OFFICE_BOX, ITEM_SUBJECT_POST_OFFICE_BOX),
        "postal_code": (ITEM_ISSUER_POSTAL_CODE, ITEM_SUBJECT_POSTAL_CODE),
        "telephone": (ITEM_ISSUER_TELEPHONE, ITEM_SUBJECT_TELEPHONE),
        "telex": (ITEM_ISSUER_TELEX, ITEM_SUBJECT_TELEX),
        "serial_number": (None, ITEM_SUBJECT_SERIAL_NUMBER),
        "description": (None, ITEM_SUBJECT_DESCRIPTION),
        "generation_qualifier": (ITEM_ISSUER_GENERATION_QUALIFIER, ITEM_SUBJECT_GENERATION_QUALIFIER),
    }

    def __init__(self, values, organizational_units):
        """values: field -> str or None, for the fields of FIELDS."""
        for field in self.FIELDS:
            setattr(self, field, values.get(field))
        self.organizational_units = list(organizational_units)

    def __eq__(self, other):
        return isinstance(other, Name) and vars(self) == vars(other)

    def __repr__(self):
        present = ", ".join("%s=%r" % (k, v) for k, v in vars(self).items() if v)
        return "Name(%s)" % present


# ---- Inputs -----------------------------------------------------------------

_PEM_BLOCK = re.compile(rb"-----BEGIN ([A-Z0-9 ]+)-----(.*?)-----END \1-----", re.S)
_REQUEST_HEADERS = (b"-----BEGIN NEW CERTIFICATE REQUEST-----", b"-----BEGIN CERTIFICATE REQUEST-----")


def _input_octets(data, use, str_hint):
    """data as bytes when it is bytes, bytearray or memoryview; a TypeError
    that lists those types (and says what to do with a str) otherwise."""
    if isinstance(data, (bytes, bytearray, memoryview)):
        return bytes(data)
    if isinstance(data, str):
        raise TypeError("%s takes bytes, bytearray or memoryview (DER or PEM), not str: %s; encode PEM text "
                        "first (text.encode('ascii'))" % (use, str_hint))
    raise TypeError("%s takes bytes, bytearray or memoryview (DER or PEM), not %s" % (use, type(data).__name__))


def _certificate_ders(octets):
    """Every certificate of an input: the Base64 of its PEM CERTIFICATE
    blocks, or the input itself when it is DER (a first octet 0x30, or no
    armour at all)."""
    if not octets:
        raise CertpickInputError("no certificate: the input is empty")
    if octets[:1] == b"\x30" or b"-----BEGIN" not in octets:
        return [octets]
    ders = []
    labels = []
    for match in _PEM_BLOCK.finditer(octets):
        label = match.group(1).decode("ascii")
        labels.append(label)
        if label != "CERTIFICATE":
            continue
        try:
            ders.append(base64.b64decode(b"".join(match.group(2).split()), validate=True))
        except ValueError as e:
            raise CertpickInputError("the PEM CERTIFICATE block at octet %d is not Base64 (%s)"
                                     % (match.start(), e)) from None
    if not ders:
        hint = "; a certificate request is read by Request" if any("REQUEST" in k for k in labels) else ""
        raise CertpickInputError("no PEM CERTIFICATE block in the input (%s)%s"
                                 % (", ".join(labels) or "armour without its END line", hint))
    return ders


def _request_text(octets):
    """The PEM text the request exports take: the input itself, or a DER
    request armoured."""
    if octets[:1] == b"\x30":
        return b"-----BEGIN CERTIFICATE REQUEST-----\n" + base64.encodebytes(octets) + \
            b"-----END CERTIFICATE REQUEST-----\n"
    return octets


def _read_file(path):
    with open(path, "rb") as f:
        return f.read()


class Certificate:
    """One certificate, decoded once: the constructor reads every selector of
    OFFERED_SELECTORS with one GetCertInfoList call, and every item and
    property is answered from those entries (a selector outside them gets a
    list call of its own, once). The input is DER or PEM octets (the first
    CERTIFICATE block); Certificate.from_file reads a file and
    Certificate.all_from every certificate of a bundle. A certificate the
    library refuses raises CertpickError with its code."""

    def __init__(self, data):
        ders = _certificate_ders(_input_octets(
            data, "Certificate", "for a file use Certificate.from_file(path)"))
        self._read(ders[0])

    def _read(self, der):
        self.der = der
        self._entries, self._pool = certificate_list(der, OFFERED_SELECTORS)
        self._others = {}  # selector: (result, integer, octets)
        walk = self._entries[_OFFERED_INDEX[ITEM_VERSION]].result
        if walk != CERTPICK_OK:
            raise CertpickError("GetCertInfoList", walk)

    def __repr__(self):
        return "<certpick.Certificate subject %r, serial %s>" % (self.text(ITEM_SUBJECT_COMMON_NAME), self.serial)

    @classmethod
    def from_file(cls, path):
        """The certificate of a DER or PEM file (the first of a bundle)."""
        return cls(_read_file(path))

    @classmethod
    def all_from(cls, source):
        """Every certificate of a PEM bundle, or the one of a DER input, in
        order. source is the octets (bytes, bytearray, memoryview) or a
        file's path (str or os.PathLike)."""
        if isinstance(source, str) and "-----BEGIN" in source:
            raise TypeError("Certificate.all_from takes a path or octets; this str holds PEM text: "
                            "pass text.encode('ascii')")
        if isinstance(source, (str, os.PathLike)):
            octets = _read_file(source)
        else:
            octets = _input_octets(source, "Certificate.all_from", "a str is a file's path")
        certificates = []
        for der in _certificate_ders(octets):
            certificate = cls.__new__(cls)
            certificate._read(der)
            certificates.append(certificate)
        return certificates

    # ---- Items as the library answers them

    def answer(self, selector):
        """(result, integer, octets) that GetCertInfo gives for any selector
        (0 to 2^32 - 1, not checked further) with a buffer large enough for
        any answer: the value whole, without the zero octet after a text, so
        neither the "too small" retry nor the exact-fill rule of a single
        GetCertInfo call applies."""
        _checked_selector(selector, "answer")
        index = _OFFERED_INDEX.get(selector)
        if index is None:
            if selector not in self._others:
                entries, pool = certificate_list(self.der, [selector])
                entry = entries[0]
                self._others[selector] = (entry.result, entry.integer, entry_value(entry, pool))
            return self._others[selector]
        entry = self._entries[index]
        return entry.result, entry.integer, entry_value(entry, self._pool)

    def _value(self, selector):
        r, _, value = self.answer(selector)
        if r != CERTPICK_OK:
            raise CertpickError("GetCertInfoList(0x%X)" % selector, r)
        return value

    def integer(self, item):
        """The integer of an item that has one: ITEM_VERSION, ITEM_KEY_USAGE
        (-1 when absent), ITEM_BASIC_CONSTRAINTS_CA, ITEM_NETSCAPE_CERT_TYPE,
        ITEM_VENDOR_NUMBER, the serial number modulo 2^32, the algorithm index
        of ITEM_SIGNATURE_ALGORITHM and the key length of ITEM_PUBLIC_KEY."""
        _bare_item(item, "integer()")
        if item not in _WITH_INTEGER:
            use = "octets" if item in OCTET_ITEMS else "text"
            raise CertpickInputError("%s has no integer: use %s(%d)" % (_item_label(item), use, item))
        r, integer, _ = self.answer(item)
        if r != CERTPICK_OK:
            raise CertpickError("GetCertInfoList(%d)" % item, r)
        return integer

    def octets(self, selector):
        """The octets of an item as the selector asks for them (the item
        number, SELECTOR_UTF8, a serial form for ITEM_SERIAL_NUMBER), without
        the zero octet that ends a text; empty when the item is absent. Any
        other selector bit, an item the header does not name and an item
        answered by an integer alone are refused."""
        _checked_selector(selector, "octets()")
        if selector & _UNUSED_SELECTOR_BITS:
            raise CertpickInputError("octets(): the selector bits 0x%X are neither the item, SELECTOR_UTF8 nor a "
                                     "serial form" % (selector & _UNUSED_SELECTOR_BITS))
        item = _checked_item(selector, "octets()")
        if selector >> SELECTOR_SERIAL_FORM_SHIFT and item != ITEM_SERIAL_NUMBER:
            raise CertpickInputError("octets(): a serial form applies to ITEM_SERIAL_NUMBER only, not to %s"
                                     % _item_label(item))
        if item in INTEGER_ITEMS:
            raise CertpickInputError("%s is an integer: use integer(%d)" % (_item_label(item), item))
        return self._value(selector)

    def text(self, item):
        """A text item as str ('' when absent): asked for with SELECTOR_UTF8,
        so that UTF8String and BMPString values come as UTF-8 (T61String
        octets as stored, read as Latin-1 where they are not UTF-8). An item
        answered by an integer or by octets is refused."""
        _bare_item(item, "text()")
        if item in INTEGER_ITEMS:
            raise CertpickInputError("%s is an integer: use integer(%d)" % (_item_label(item), item))
        if item in OCTET_ITEMS:
            raise CertpickInputError("%s holds octets: use octets(%d)" % (_item_label(item), item))
        return _utf8_text(self._value(item | SELECTOR_UTF8))

    def _texts(self, *items):
        return [t for t in (self.text(item) for item in items) if t]

    def serial_hex(self):
        """The serial number in upper-case hexadecimal."""
        selector = ITEM_SERIAL_NUMBER | (SERIAL_FORM_HEX_UPPER << SELECTOR_SERIAL_FORM_SHIFT)
        return self._value(selector).decode("ascii")

    def modulus(self):
        """The modulus of the RSA public key (GetUsrPubKey); see modulus()."""
        return modulus(self.der)

    def valid_at(self, moment):
        """Whether the moment (a timezone-aware datetime, or YYMMDDHHMMSS in
        UTC) lies within the validity period (GetPreCertVerified)."""
        return valid_at(self.der, moment)

    # ---- Values in Python's types

    @property
    def version(self):
        """1, 2 or 3."""
        return self.integer(ITEM_VERSION)

    @property
    def serial(self):
        """The serial number as upper-case hexadecimal text."""
        return self.serial_hex()

    @property
    def serial_number(self):
        """The serial number as an int (its octets read as an unsigned
        number)."""
        text = self.serial_hex()
        return int(text, 16) if text else 0

    @property
    def signature_algorithm(self):
        """The signature algorithm's name ("COID__sha1WithRSAEncryption"),
        None for one the library does not name."""
        return self.text(ITEM_SIGNATURE_ALGORITHM_NAME) or None

    @property
    def not_before(self):
        """The start of the validity period, a datetime in UTC."""
        return utc_datetime(self.text(ITEM_NOT_BEFORE), "notBefore")

    @property
    def not_after(self):
        """The end of the validity period, a datetime in UTC."""
        return utc_datetime(self.text(ITEM_NOT_AFTER), "notAfter")

    @property
    def public_key(self):
        """The subjectPublicKey octets."""
        return self.octets(ITEM_USER_PUBLIC_KEY)

    def _name(self, issuer):
        values = {field: self.text(items[0 if issuer else 1]) or None
                  for field, items in Name.FIELDS.items() if items[0 if issuer else 1] is not None}
        if issuer:
            joined = self.text(ITEM_ISSUER_ORG_UNITS)
            units = joined.split("||") if joined else []
        else:
            units = self._texts(*_ORG_UNIT_ITEMS)
        return Name(values, units)

    @property
    def issuer(self):
        """The issuer's name (Name)."""
        return self._name(True)

    @property
    def subject(self):
        """The subject's name (Name). Its email falls back on the
        subjectAltName rfc822Name when the name has no emailAddress."""
        return self._name(False)

    @property
    def key_usage(self):
        """The key usage (KeyUsage flags); None when the certificate has
        none."""
        return KeyUsage.of(self.integer(ITEM_KEY_USAGE))

    @property
    def is_ca(self):
        """The cA flag of the basic constraints (False when absent)."""
        return bool(self.integer(ITEM_BASIC_CONSTRAINTS_CA))

    def _key_id(self, item):
        # The library answers an absent identifier with 20 zero octets.
        value = self.octets(item)
        return value if value and value != bytes(20) else None

    @property
    def subject_key_id(self):
        """The subject key identifier's octets; None when absent."""
        return self._key_id(ITEM_SUBJECT_KEY_ID)

    @property
    def authority_key_id(self):
        """The authority key identifier's octets; None when absent."""
        return self._key_id(ITEM_AUTHORITY_KEY_ID)

    @property
    def alt_names(self):
        """The subject's alternative names (AltNames): every DNS name, and
        the last e-mail address (which falls back on the subject's
        emailAddress), IP address and URI."""
        dns = self.text(ITEM_SAN_DNS_NAMES)
        return AltNames(dns.split(";") if dns else [], self._texts(ITEM_SAN_EMAIL),
                        ip_addresses(self.octets(ITEM_SAN_IP_ADDRESS)), self._texts(ITEM_SAN_URI))

    @property
    def issuer_alt_names(self):
        """The issuer's alternative names (AltNames): the last e-mail
        address and URI."""
        return AltNames([], self._texts(ITEM_ISSUER_ALT_EMAIL), [], self._texts(ITEM_ISSUER_ALT_URI))

    @property
    def crl_distribution_points(self):
        """The first name of the first and of the last distribution point."""
        return self._texts(ITEM_CRL_DISTRIBUTION_POINT, ITEM_CRL_DISTRIBUTION_POINT_LAST)

    @property
    def ocsp_urls(self):
        """The first and the last OCSP location."""
        return self._texts(ITEM_OCSP_URL, ITEM_OCSP_URL_LAST)


# ---- Requests ---------------------------------------------------------------


def field_text(field):
    """The text of a record field (up to its zero octet), in the ANSI code
    page as bytes."""
    return bytes(field).split(b"\0", 1)[0]


def _request_input(pem):
    return _request_text(pem.encode("ascii") if isinstance(pem, str) else bytes(pem))


def decode_request(pem):
    """The RequestRecord of a request: PEM text (str or bytes) or DER."""
    text = _request_input(pem)
    record = RequestRecord()
    r = library().RC_decodep10pemtxt(text, len(text), ctypes.byref(record))
    if r != CERTPICK_OK:
        raise CertpickError("RC_decodep10pemtxt", r)
    return record


def request_entries(pem, pool_capacity=16384):
    """The request (PEM text, str or bytes, or DER) as a list of (item,
    octets) over a pool of pool_capacity."""
    text = _request_input(pem)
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


class Request:
    """A PKCS#10 certificate request, PEM or DER octets, decoded once
    (RC_decodep10pemtxtA): entries, the list of (item, octets); subject, a
    Name of the subject attributes a request reports (country,
    organization, organizational_units, state, common_name, locality,
    email); alt_names (DNS names, IP address, URI; a request reports no
    e-mail alternative name); public_key; other_name_value (None when
    absent). Texts come in the ANSI code page, read here as str."""

    _SUBJECT = ("country", "organization", "state", "common_name", "locality", "email")

    def __init__(self, data):
        octets = _input_octets(data, "Request", "for a file use Request.from_file(path)")
        if octets[:1] != b"\x30" and not any(header in octets for header in _REQUEST_HEADERS):
            raise CertpickInputError("no '-----BEGIN CERTIFICATE REQUEST-----' armour in the input, and not DER "
                                     "(first octet 0x30)%s" % ("; a certificate is read by Certificate"
                                                               if b"CERTIFICATE-----" in octets else ""))
        self.text = _request_text(octets)
        self.entries = request_entries(self.text, max(16384, 2 * len(self.text)))
        values = dict(self.entries)

        def text(item):
            return _ansi_text(values[item]) if values.get(item) else None
        self.subject = Name({field: text(Name.FIELDS[field][1]) for field in self._SUBJECT},
                            [text(item) for item in _ORG_UNIT_ITEMS if values.get(item)])
        dns = text(ITEM_SAN_DNS_NAMES)
        self.alt_names = AltNames(dns.split(";") if dns else [], [],
                                  ip_addresses(values.get(ITEM_SAN_IP_ADDRESS, b"")),
                                  [text(ITEM_SAN_URI)] if values.get(ITEM_SAN_URI) else [])
        self.public_key = values.get(ITEM_PUBLIC_KEY, b"")
        self.other_name_value = values.get(ITEM_OTHER_NAME_VALUE)

    def __repr__(self):
        return "<certpick.Request subject %r>" % self.subject.common_name

    @classmethod
    def from_file(cls, path):
        """The request of a PEM or DER file."""
        return cls(_read_file(path))
