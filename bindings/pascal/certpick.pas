{ certpick for Delphi and Free Pascal: the fourteen exports (stdcall;
  external), the constants of certpick.h, the two request records and
  CertInfoEntry, a check of their layout when the unit starts, and a small
  safe layer on GetCertInfoList: TCertpickCertificate reads all the items it
  offers with one list call and answers each of them from those entries;
  CertpickQuery answers one item; both hand out values whole, without the
  zero octet after a text. CertpickModulus
  calls GetUsrPubKey, which takes no input length, only after
  CertpickCheckWholeElement has found the whole element its first header
  states in the input (ECertpickInput otherwise).

  Pointers are passed as PByte / PLongInt so that nil can be given where
  the header allows a null pointer. stdcall is the convention of the 32-bit
  DLL; x64 and Linux ignore it, so the same unit serves every build.
  Free Pascal: fpc -Mdelphi (or the mode switch below); the program links
  certpick.dll on Windows and libcertpick.so elsewhere. }
unit certpick;

{$IFDEF FPC}{$mode delphi}{$ENDIF}

interface

uses SysUtils;

const
{$IFDEF MSWINDOWS}
  CERTPICK_LIBRARY = 'certpick.dll';
{$ELSE}
  CERTPICK_LIBRARY = 'certpick';
{$ENDIF}

  { The library's version. }
  CERTPICK_VERSION_MAJOR = 0;
  CERTPICK_VERSION_MINOR = 1;
  CERTPICK_VERSION_PATCH = 0;

  { Result codes. }
  CERTPICK_OK = 0;
  CERTPICK_ERR_NO_RECORD = -1; { a working record cannot be allocated }
  CERTPICK_ERR_BUFFER_TOO_SMALL = 2; { an output buffer is too small }
  CERTPICK_ERR_ARGUMENT = 5; { argument out of range; no request header }
  CERTPICK_ERR_TOO_LONG = 6; { serial number or request attribute too long }
  CERTPICK_ERR_NO_MEMORY = 10; { working memory cannot be obtained }
  CERTPICK_ERR_MALFORMED = 11; { certificate, name or extension DER malformed }
  CERTPICK_ERR_BASE64 = 12; { a character outside the Base64 alphabet }
  CERTPICK_ERR_NOT_IN_PERIOD = 13; { the moment lies outside the validity period }
  CERTPICK_ERR_REQUEST_MALFORMED = 14; { request DER malformed }

  { Offsets added by a stage to the code of the stage it called. }
  CERTPICK_STAGE_EXTENSIONS = 16;
  CERTPICK_STAGE_NAME = 32;
  CERTPICK_STAGE_ENVELOPE = 64;
  CERTPICK_STAGE_REQUEST = 112;
  CERTPICK_STAGE_UTF8_TO_ANSI = 128;
  CERTPICK_STAGE_BMP_TO_UTF8 = 144;

  { Selector of GetCertInfo. }
  SELECTOR_ITEM_MASK = $3FF; { bits 0 to 9: the item number }
  SELECTOR_UTF8 = $400; { bit 10: BMPString as UTF-8, other values as stored }
  SELECTOR_SERIAL_FORM_SHIFT = 24; { bits 24 to 31: the serial number form }
  SERIAL_FORM_RAW = 1;
  SERIAL_FORM_HEX_UPPER = 2;
  SERIAL_FORM_HEX_LOWER = 3; { also every other value, 0 included }

  { Item numbers. }
  ITEM_TABLE_SLOTS = 512;

  { Computed items. }
  ITEM_VERSION = 0;
  ITEM_SERIAL_NUMBER = 1;
  ITEM_SIGNATURE_ALGORITHM = 2;
  ITEM_SIGNATURE_ALGORITHM_NAME = 3;
  ITEM_NOT_BEFORE = 21;
  ITEM_NOT_AFTER = 22;
  ITEM_PUBLIC_KEY = 39;
  ITEM_USER_PUBLIC_KEY = 40;
  ITEM_ISSUER_UNIQUE_ID = 41;
  ITEM_SUBJECT_UNIQUE_ID = 42;
  ITEM_KEY_USAGE = 44;
  ITEM_VENDOR_NUMBER = 73;
  ITEM_AUTHORITY_KEY_ID = 75;
  ITEM_SUBJECT_KEY_ID = 76;
  ITEM_BASIC_CONSTRAINTS_CA = 80;
  ITEM_NETSCAPE_CERT_TYPE = 86;
  ITEM_OTHER_NAME_VALUE = 116;

  { Issuer name attributes. }
  ITEM_ISSUER_COUNTRY = 5;
  ITEM_ISSUER_ORGANIZATION = 6;
  ITEM_ISSUER_ORG_UNITS = 7; { all values joined by "||" }
  ITEM_ISSUER_STATE = 8;
  ITEM_ISSUER_COMMON_NAME = 9;
  ITEM_ISSUER_LOCALITY = 10;
  ITEM_ISSUER_TITLE = 11;
  ITEM_ISSUER_SURNAME = 12;
  ITEM_ISSUER_GIVEN_NAME = 13;
  ITEM_ISSUER_EMAIL = 15;
  ITEM_ISSUER_POSTAL_ADDRESS = 16;
  ITEM_ISSUER_POST_OFFICE_BOX = 17;
  ITEM_ISSUER_POSTAL_CODE = 18;
  ITEM_ISSUER_TELEPHONE = 19;
  ITEM_ISSUER_TELEX = 20;
  ITEM_ISSUER_GENERATION_QUALIFIER = 119;

  { Subject name attributes. }
  ITEM_SUBJECT_COUNTRY = 23;
  ITEM_SUBJECT_ORGANIZATION = 24;
  ITEM_SUBJECT_ORG_UNIT = 25; { the first value }
  ITEM_SUBJECT_STATE = 26;
  ITEM_SUBJECT_COMMON_NAME = 27;
  ITEM_SUBJECT_LOCALITY = 28;
  ITEM_SUBJECT_TITLE = 29;
  ITEM_SUBJECT_SURNAME = 30;
  ITEM_SUBJECT_GIVEN_NAME = 31;
  ITEM_SUBJECT_EMAIL = 33;
  ITEM_SUBJECT_POSTAL_ADDRESS = 34;
  ITEM_SUBJECT_POST_OFFICE_BOX = 35;
  ITEM_SUBJECT_POSTAL_CODE = 36;
  ITEM_SUBJECT_TELEPHONE = 37;
  ITEM_SUBJECT_TELEX = 38;
  ITEM_SUBJECT_SERIAL_NUMBER = 88;
  ITEM_SUBJECT_DESCRIPTION = 89;
  ITEM_SUBJECT_GENERATION_QUALIFIER = 118;
  ITEM_SUBJECT_ORG_UNIT_LIST = 220; { the k-th value is item 220 + k }

  { Extension values. }
  ITEM_SAN_EMAIL = 43;
  ITEM_CRL_DISTRIBUTION_POINT = 45;
  ITEM_EXT_5315_5_1 = 52;
  ITEM_EXT_5315_5_2 = 53;
  ITEM_EXT_5315_5_3 = 54;
  ITEM_EXT_5315_2_3 = 55;
  ITEM_EXT_5315_2_4 = 57;
  ITEM_SAN_DNS_NAMES = 58; { joined by ";" }
  ITEM_SAN_IP_ADDRESS = 59;
  ITEM_EXT_5315_5_6 = 60;
  ITEM_EXT_5315_5_8 = 69;
  ITEM_EXT_5315_5_9 = 70;
  ITEM_EXT_5315_5_11 = 71;
  ITEM_EXT_5315_5_12 = 72;
  ITEM_EXT_5315_2_1 = 74;
  ITEM_OCSP_URL = 77;
  ITEM_OCSP_URL_LAST = 78;
  ITEM_CRL_DISTRIBUTION_POINT_LAST = 79;
  ITEM_EXT_86_11_7_1 = 81;
  ITEM_EXT_86_11_7_2 = 82;
  ITEM_EXT_86_11_7_3 = 83;
  ITEM_EXT_86_11_7_4 = 84;
  ITEM_EXT_86_11_7_5 = 85;
  ITEM_EXT_113731_9 = 100;
  ITEM_EXT_113731_10 = 101;
  ITEM_EXT_113731_11 = 102;
  ITEM_EXT_113731_14 = 103;
  ITEM_EXT_113731_15 = 104;
  ITEM_EXT_113731_16 = 105;
  ITEM_EXT_113731_17 = 106;
  ITEM_EXT_113731_22 = 107;
  ITEM_EXT_113731_23 = 108;
  ITEM_EXT_113731_24 = 109;
  ITEM_EXT_113731_25 = 110;
  ITEM_EXT_113731_29 = 111;
  ITEM_SAN_URI = 112;
  ITEM_ISSUER_ALT_EMAIL = 113;
  ITEM_ISSUER_ALT_URI = 114;
  ITEM_EXT_86_11_7_9 = 131;
  ITEM_EXT_86_11_7_11 = 132;
  ITEM_EXT_10260_1 = 141;
  ITEM_EXT_10260_2 = 142;
  ITEM_EXT_10260_4 = 143;
  ITEM_EXT_10260_3 = 144;
  ITEM_EXT_10260_5 = 145;
  ITEM_EXT_10260_1_DIGIT = 230;
  ITEM_EXT_10260_1_VALUE = 231;

  { Request result layouts. }
  REQUEST_TEXT_FIELD_SIZE = 256;
  REQUEST_DNS_NAMES_SIZE = 4096;
  REQUEST_PUBLIC_KEY_SIZE = 1024;
  REQUEST_ORG_UNIT_SLOTS = 10;

  { Sizes of the two request layouts, in octets. }
  REQUEST_ENTRY_SIZE = 12;
  REQUEST_RECORD_SIZE = 10248;
  REQUEST_LIST_MIN_ENTRIES = 23;
  CERTPICK_ALGORITHM_SIZE = 255;
  CERTPICK_MODULUS_SIZE = 1024;
  CERT_INFO_ENTRY_SIZE = 20;

  { Exports. }

  { Returns the total size (header plus content) of the DER element at element. }

  { Encodes one element from a tag (low octet) and value octets. }

  { Base64 encoding and decoding of bare text (no armour, no line breaks). }

  { The modulus of the certificate's RSA public key, without its leading zero. }

  { Decodes a PEM-armoured PKCS#10 request into the fixed record. }

type
  { One value of a decoded request: item (0 ends the list), offset in the
    pool, length (no zero octet counted). 12 octets. }
  RequestEntry = packed record
    item: LongInt;
    offset: LongInt;
    length: LongInt;
  end;
  PRequestEntry = ^RequestEntry;

  TextField = array[0..REQUEST_TEXT_FIELD_SIZE - 1] of AnsiChar;

  { The fixed record of RC_decodep10pemtxt: 10,248 octets. Text fields end
    with a zero octet; publicKey and otherNameValue carry a length. }
  RequestRecord = packed record
    publicKey: array[0..REQUEST_PUBLIC_KEY_SIZE - 1] of Byte;
    publicKeyLength: LongInt;
    country: TextField;
    organization: TextField;
    organizationalUnit: TextField;
    stateOrProvince: TextField;
    commonName: TextField;
    locality: TextField;
    emailAddress: TextField;
    otherNameValue: array[0..REQUEST_TEXT_FIELD_SIZE - 1] of Byte;
    otherNameValueLength: LongInt;
    dnsNames: array[0..REQUEST_DNS_NAMES_SIZE - 1] of AnsiChar;
    ipAddress: array[0..REQUEST_TEXT_FIELD_SIZE - 1] of Byte;
    uri: TextField;
    organizationalUnits: array[0..REQUEST_ORG_UNIT_SLOTS - 1] of TextField;
  end;
  PRequestRecord = ^RequestRecord;

  { One entry of GetCertInfoList (20 octets): the selector in; out what
    GetCertInfo gives for it (result, integer) and where its value lies in
    the pool (offset, length; a zero octet follows it). }
  CertInfoEntry = packed record
    selector: LongInt;
    result: LongInt;
    integer: LongInt;
    offset: LongInt;
    length: LongInt;
  end;
  PCertInfoEntry = ^CertInfoEntry;
  TCertInfoEntries = array of CertInfoEntry;
  TCertpickSelectors = array of LongWord;

{ ---- The exports ---- }

function GetCertInfo(certLength: LongInt; cert: PByte; selector: LongWord; outInteger: PLongInt;
  inOutLength: PLongInt; outBuffer: PByte): LongInt; stdcall; external CERTPICK_LIBRARY;
function CerExpand(cert: PByte; body: PByte; bodyLength: PLongInt; algorithm: PByte;
  algorithmLength: PLongInt; signature: PByte; signatureLength: PLongInt): LongInt; stdcall;
  external CERTPICK_LIBRARY;
function getcertlen(element: PByte): LongInt; stdcall; external CERTPICK_LIBRARY;
function getTVL(element: PByte; value: PByte; valueLength: PLongInt; elementSize: PLongInt): LongInt;
  stdcall; external CERTPICK_LIBRARY;
function encodeTVL(tag: LongInt; value: PByte; valueLength: LongInt; output: PByte;
  inOutLength: PLongInt): LongInt; stdcall; external CERTPICK_LIBRARY;
function DerToPem(input: PByte; inputLength: LongInt; output: PAnsiChar; inOutLength: PLongInt): LongInt;
  stdcall; external CERTPICK_LIBRARY;
function PemToDer(input: PAnsiChar; inputLength: LongInt; output: PByte; inOutLength: PLongInt): LongInt;
  stdcall; external CERTPICK_LIBRARY;
function EncodePEMBlock(output: PAnsiChar; inOutLength: PLongInt; input: PByte; inputLength: LongInt): LongInt;
  stdcall; external CERTPICK_LIBRARY;
function DecodePEMBlock(output: PByte; inOutLength: PLongInt; input: PAnsiChar; inputLength: LongInt): LongInt;
  stdcall; external CERTPICK_LIBRARY;
function GetUsrPubKey(cert: PByte; outModulus: PByte; outModulusLength: PLongInt): LongInt; stdcall;
  external CERTPICK_LIBRARY;
{ checkTime: an encoded UTCTime element (17 0D YYMMDDHHMMSS Z), or nil for now. }
function GetPreCertVerified(certLength: LongInt; cert: PByte; checkTime: PByte; outBodyLength: PLongInt;
  outBody: PByte; outAlgorithmLength: PLongInt; outAlgorithm: PByte; outSignatureLength: PLongInt;
  outSignature: PByte): LongInt; stdcall; external CERTPICK_LIBRARY;
function RC_decodep10pemtxt(text: PAnsiChar; textLength: LongInt; rec: PRequestRecord): LongInt; stdcall;
  external CERTPICK_LIBRARY;
function RC_decodep10pemtxtA(text: PAnsiChar; textLength: LongInt; list: PRequestEntry; pool: PByte;
  poolCapacity: PLongInt): LongInt; stdcall; external CERTPICK_LIBRARY;
{ pool may be nil with inOutPoolLength^ = 0: the size query. }
function GetCertInfoList(certLength: LongInt; cert: PByte; entries: PCertInfoEntry; count: LongInt;
  pool: PByte; inOutPoolLength: PLongInt): LongInt; stdcall; external CERTPICK_LIBRARY;

{ ---- The safe layer ---- }

const
  { The item numbers the header names; with the subject's first ten
    organizational units (220 to 229), each as stored and with
    SELECTOR_UTF8, and the serial number in its three forms, they are the
    selectors TCertpickCertificate reads in its one list call. }
  CertpickNamedItems: array[0..98] of LongInt = (
    ITEM_VERSION, ITEM_SERIAL_NUMBER, ITEM_SIGNATURE_ALGORITHM, ITEM_SIGNATURE_ALGORITHM_NAME,
    ITEM_NOT_BEFORE, ITEM_NOT_AFTER, ITEM_PUBLIC_KEY, ITEM_USER_PUBLIC_KEY, ITEM_ISSUER_UNIQUE_ID,
    ITEM_SUBJECT_UNIQUE_ID, ITEM_KEY_USAGE, ITEM_VENDOR_NUMBER, ITEM_AUTHORITY_KEY_ID,
    ITEM_SUBJECT_KEY_ID, ITEM_BASIC_CONSTRAINTS_CA, ITEM_NETSCAPE_CERT_TYPE, ITEM_OTHER_NAME_VALUE,
    ITEM_ISSUER_COUNTRY, ITEM_ISSUER_ORGANIZATION, ITEM_ISSUER_ORG_UNITS, ITEM_ISSUER_STATE,
    ITEM_ISSUER_COMMON_NAME, ITEM_ISSUER_LOCALITY, ITEM_ISSUER_TITLE, ITEM_ISSUER_SURNAME,
    ITEM_ISSUER_GIVEN_NAME, ITEM_ISSUER_EMAIL, ITEM_ISSUER_POSTAL_ADDRESS,
    ITEM_ISSUER_POST_OFFICE_BOX, ITEM_ISSUER_POSTAL_CODE, ITEM_ISSUER_TELEPHONE, ITEM_ISSUER_TELEX,
    ITEM_ISSUER_GENERATION_QUALIFIER, ITEM_SUBJECT_COUNTRY, ITEM_SUBJECT_ORGANIZATION,
    ITEM_SUBJECT_ORG_UNIT, ITEM_SUBJECT_STATE, ITEM_SUBJECT_COMMON_NAME, ITEM_SUBJECT_LOCALITY,
    ITEM_SUBJECT_TITLE, ITEM_SUBJECT_SURNAME, ITEM_SUBJECT_GIVEN_NAME, ITEM_SUBJECT_EMAIL,
    ITEM_SUBJECT_POSTAL_ADDRESS, ITEM_SUBJECT_POST_OFFICE_BOX, ITEM_SUBJECT_POSTAL_CODE,
    ITEM_SUBJECT_TELEPHONE, ITEM_SUBJECT_TELEX, ITEM_SUBJECT_SERIAL_NUMBER,
    ITEM_SUBJECT_DESCRIPTION, ITEM_SUBJECT_GENERATION_QUALIFIER, ITEM_SUBJECT_ORG_UNIT_LIST,
    ITEM_SAN_EMAIL, ITEM_CRL_DISTRIBUTION_POINT, ITEM_EXT_5315_5_1, ITEM_EXT_5315_5_2,
    ITEM_EXT_5315_5_3, ITEM_EXT_5315_2_3, ITEM_EXT_5315_2_4, ITEM_SAN_DNS_NAMES,
    ITEM_SAN_IP_ADDRESS, ITEM_EXT_5315_5_6, ITEM_EXT_5315_5_8, ITEM_EXT_5315_5_9,
    ITEM_EXT_5315_5_11, ITEM_EXT_5315_5_12, ITEM_EXT_5315_2_1, ITEM_OCSP_URL, ITEM_OCSP_URL_LAST,
    ITEM_CRL_DISTRIBUTION_POINT_LAST, ITEM_EXT_86_11_7_1, ITEM_EXT_86_11_7_2, ITEM_EXT_86_11_7_3,
    ITEM_EXT_86_11_7_4, ITEM_EXT_86_11_7_5, ITEM_EXT_113731_9, ITEM_EXT_113731_10,
    ITEM_EXT_113731_11, ITEM_EXT_113731_14, ITEM_EXT_113731_15, ITEM_EXT_113731_16,
    ITEM_EXT_113731_17, ITEM_EXT_113731_22, ITEM_EXT_113731_23, ITEM_EXT_113731_24,
    ITEM_EXT_113731_25, ITEM_EXT_113731_29, ITEM_SAN_URI, ITEM_ISSUER_ALT_EMAIL,
    ITEM_ISSUER_ALT_URI, ITEM_EXT_86_11_7_9, ITEM_EXT_86_11_7_11, ITEM_EXT_10260_1,
    ITEM_EXT_10260_2, ITEM_EXT_10260_4, ITEM_EXT_10260_3, ITEM_EXT_10260_5, ITEM_EXT_10260_1_DIGIT,
    ITEM_EXT_10260_1_VALUE);

{ GetCertInfoList over Der for Selectors: every entry answered, and the
  pool's used octets. The first call takes a pool sized from the certificate
  and the number of selectors; when it answers 2 it is made again with the
  pool length it reports. Returns the call's result code (0: every entry
  answered, its own result in each). }
function CertpickList(const Der: array of Byte; const Selectors: array of LongWord;
  out Entries: TCertInfoEntries; out Pool: TBytes): LongInt;

{ The answer for one selector of the certificate Der through CertpickList:
  its octets (whole, no zero octet) to Octets and its integer to Value.
  Returns the entry's result code, or the call's when the call failed. }
function CertpickQuery(const Der: array of Byte; Selector: LongWord; out Octets: TBytes;
  out Value: LongInt): LongInt;

type
  { One DER certificate (a copy is kept). The first Query reads every
    offered selector with one GetCertInfoList call (one decoding of the
    certificate); that query and every later one are answered from those
    entries. A selector outside them is read with a list call of its own,
    once. }
  TCertpickCertificate = class
  private
    FDer: TBytes;
    FRead: Boolean;
    FResult: LongInt;
    FEntries: TCertInfoEntries;
    FPool: TBytes;
    FOtherSelectors: array of LongWord;
    FOtherResults, FOtherValues: array of LongInt;
    FOtherOctets: array of TBytes;
  public
    constructor Create(const Der: array of Byte);
    { The answer for a selector: octets to Octets, integer to Value; returns
      its result code. }
    function Query(Selector: LongWord; out Octets: TBytes; out Value: LongInt): LongInt;
    property Der: TBytes read FDer;
  end;

{ The selectors TCertpickCertificate reads in its one list call. }
function CertpickOfferedSelectors: TCertpickSelectors;

type
  { An input refused before a call that takes no input length (CerExpand,
    GetUsrPubKey, getTVL, getcertlen): it does not hold the whole element its
    first header states, or the header states no size (the indefinite form;
    Claimed is then -1). }
  ECertpickInput = class(Exception)
  public
    Claimed, Held: Int64;
    constructor Create(const Reason: string; AClaimed, AHeld: Int64);
  end;

{ The size of the element that the first header of Der states, as getcertlen
  measures it but in 64 bits, so a four-octet length near 2^32 does not
  wrap; -1 for the indefinite form (first length octet $80). The header is
  read from a copy padded with zero octets, so a short input is read no
  further than it goes. }
function CertpickStatedSize(const Der: array of Byte): Int64;

{ Raises ECertpickInput unless Der holds the whole element its first header
  states, so that an export that takes no length reads inside it. }
procedure CertpickCheckWholeElement(const Der: array of Byte);

{ The modulus of the certificate's RSA public key through GetUsrPubKey,
  after CertpickCheckWholeElement: GetUsrPubKey takes no length and reads the
  certificate at the size its header states. Returns the result code. }
function CertpickModulus(const Der: array of Byte; out Modulus: TBytes): LongInt;

{ The stage offset of a result code (16, 32, 64, 112, 128, 144, or 0 for
  the call itself) and its name. }
function CertpickStageOffset(Code: LongInt): LongInt;
function CertpickStage(Code: LongInt): string;

{ What a code less its stage offset means. }
function CertpickMeaning(BaseCode: LongInt): string;

{ The text of a record field, up to its zero octet. }
function FieldText(const Field: array of AnsiChar): AnsiString;

{ Octets as a text of the same octets, and in upper-case hexadecimal. }
function CertpickOctetsText(const Octets: TBytes): AnsiString;
function CertpickHex(const Octets: TBytes): string;

{ The octets of a file. }
function CertpickReadFile(const Path: string): TBytes;

{ The DER octets of the first PEM certificate in Data, its Base64 decoded
  by the library's PemToDer (an exception when that fails); Data as it is
  when it holds no PEM certificate. }
function CertpickCertificateOctets(const Data: TBytes): TBytes;

type
  TCertpickBlocks = array of TBytes;

  { A value the library answered that does not have the form of its Pascal
    type (a time that is not YYYYMMDDHHMMSS, an address of neither 4 nor 16
    octets). }
  ECertpickValue = class(Exception);

  { The key usage bits by name, as ITEM_KEY_USAGE's integer holds them (the
    first octet of the bits shifted left by 8, or-ed with the second). }
  TCertpickKeyUsageBit = (kuDigitalSignature, kuNonRepudiation, kuKeyEncipherment, kuDataEncipherment,
    kuKeyAgreement, kuKeyCertSign, kuCrlSign, kuEncipherOnly, kuDecipherOnly);
  TCertpickKeyUsage = set of TCertpickKeyUsageBit;

{ The decoded octets of every '-----BEGIN Lab-----' ... '-----END Lab-----'
  block of Data, in order (Lab: CERTIFICATE, CERTIFICATE REQUEST, ...), the
  Base64 decoded by the library's PemToDer; ECertpickInput for a block
  without its END line or whose text is not Base64. }
function CertpickPemBlocks(const Data: TBytes; const Lab: AnsiString): TCertpickBlocks;

{ Every certificate of Data: DER octets (they begin with $30) as the one
  certificate, or each CERTIFICATE block of PEM text; ECertpickInput, saying
  what is accepted, for anything else. }
function CertpickCertificates(const Data: TBytes): TCertpickBlocks;

{ The PEM text of a request given as DER (armoured here, 64 characters a
  line) or as PEM text (as it is), for RC_decodep10pemtxt and
  RC_decodep10pemtxtA; ECertpickInput for anything else. }
function CertpickRequestText(const Data: TBytes): AnsiString;

{ A validity time as the certificate query gives it (YYYYMMDDHHMMSS, items
  21 and 22) as a TDateTime in UTC; ECertpickValue when it is not one. }
function CertpickDateTime(const Text: AnsiString): TDateTime;

{ An IP address of 4 octets as dotted decimal, of 16 as IPv6 text (lower
  case, the first longest run of two or more zero groups as '::');
  ECertpickValue for other lengths. }
function CertpickIPAddressText(const Octets: TBytes): string;

{ The key usage of ITEM_KEY_USAGE's integer; False when it is -1 (the
  certificate has no key usage). }
function CertpickKeyUsage(Bits: LongInt; out Usage: TCertpickKeyUsage): Boolean;

{ Whether the moment (YYMMDDHHMMSS, UTC digits as in a UTCTime) lies within
  the certificate's validity period, through GetPreCertVerified; returns its
  result code (0 or 13 answer; others are failures). }
function CertpickValidAt(const Der: TBytes; const Moment: AnsiString; out Valid: Boolean): LongInt;

implementation

uses Classes;

function CertpickOctetsText(const Octets: TBytes): AnsiString;
begin
  SetString(Result, PAnsiChar(Octets), Length(Octets));
end;

function CertpickHex(const Octets: TBytes): string;
var
  I: LongInt;
begin
  Result := '';
  for I := 0 to High(Octets) do Result := Result + IntToHex(Octets[I], 2);
end;

{ The octets of a PEM block's Base64 lines (line ends dropped) through the
  library's PemToDer: its result, Octets set only on success. }
function PemBodyOctets(Body: AnsiString; out Octets: TBytes): LongInt;
var
  Len: LongInt;
begin
  Body := StringReplace(StringReplace(Body, #13, '', [rfReplaceAll]), #10, '', [rfReplaceAll]);
  Octets := nil;
  SetLength(Octets, Length(Body) + 1);
  Len := Length(Body) + 1;
  Result := PemToDer(PAnsiChar(Body), Length(Body), @Octets[0], @Len);
  if Result = CERTPICK_OK then SetLength(Octets, Len) else Octets := nil;
end;

function CertpickReadFile(const Path: string): TBytes;
var
  S: TFileStream;
begin
  Result := nil;
  S := TFileStream.Create(Path, fmOpenRead or fmShareDenyWrite);
  try
    SetLength(Result, S.Size);
    if S.Size > 0 then S.ReadBuffer(Result[0], S.Size);
  finally
    S.Free;
  end;
end;

function CertpickCertificateOctets(const Data: TBytes): TBytes;
var
  Text: AnsiString;
  B, E, R: LongInt;
begin
  Result := Data;
  Text := CertpickOctetsText(Data);
  B := Pos('-----BEGIN CERTIFICATE-----', Text);
  E := Pos('-----END CERTIFICATE-----', Text);
  if (B = 0) or (E < B) then Exit;
  R := PemBodyOctets(Copy(Text, B + 27, E - B - 27), Result);
  if R <> CERTPICK_OK then raise Exception.CreateFmt('PemToDer failed with %d', [R]);
end;

function CertpickPemBlocks(const Data: TBytes; const Lab: AnsiString): TCertpickBlocks;
var
  Text, Rest, BeginLine, EndLine: AnsiString;
  B, E, R, N: LongInt;
begin
  Result := nil;
  Text := CertpickOctetsText(Data);
  BeginLine := '-----BEGIN ' + Lab + '-----';
  EndLine := '-----END ' + Lab + '-----';
  Rest := Text;
  N := 0;
  B := Pos(BeginLine, Rest);
  while B > 0 do
  begin
    Rest := Copy(Rest, B + Length(BeginLine), MaxInt);
    E := Pos(EndLine, Rest);
    if E = 0 then
      raise ECertpickInput.Create(Format('PEM block %d: %s has no %s line', [N + 1, BeginLine, EndLine]), -1, -1);
    SetLength(Result, N + 1);
    R := PemBodyOctets(Copy(Rest, 1, E - 1), Result[N]);
    if R <> CERTPICK_OK then
      raise ECertpickInput.Create(Format('PEM block %d (%s): its text is not Base64 (PemToDer %d)', [N + 1, Lab, R]),
        -1, -1);
    Inc(N);
    Rest := Copy(Rest, E + Length(EndLine), MaxInt);
    B := Pos(BeginLine, Rest);
  end;
end;

function CertpickCertificates(const Data: TBytes): TCertpickBlocks;
begin
  if (Length(Data) > 0) and (Data[0] = $30) then
  begin
    Result := nil;
    SetLength(Result, 1);
    Result[0] := Copy(Data, 0, Length(Data));
    Exit;
  end;
  Result := CertpickPemBlocks(Data, 'CERTIFICATE');
  if Length(Result) > 0 then Exit;
  if Length(CertpickPemBlocks(Data, 'CERTIFICATE REQUEST')) > 0 then
    raise ECertpickInput.Create('this is a certificate request, not a certificate: read it with CertpickRequestText',
      -1, -1);
  if Length(Data) = 0 then
    raise ECertpickInput.Create('no certificate: pass its DER octets or its PEM text', -1, -1);
  raise ECertpickInput.Create(Format('not a certificate: DER begins with $30 (this begins with $%.2X) and PEM ' +
    'holds a -----BEGIN CERTIFICATE----- line', [Data[0]]), -1, -1);
end;

function CertpickRequestText(const Data: TBytes): AnsiString;
var
  Base64: AnsiString;
  Len, R, I: LongInt;
begin
  if Length(Data) = 0 then
    raise ECertpickInput.Create('no request: pass its DER octets or its PEM text', -1, -1);
  Result := CertpickOctetsText(Data);
  if (Data[0] <> $30) and ((Pos('-----BEGIN CERTIFICATE REQUEST-----', Result) > 0) or
    (Pos('-----BEGIN NEW CERTIFICATE REQUEST-----', Result) > 0)) then Exit;
  if Data[0] <> $30 then
    raise ECertpickInput.Create(Format('not a certificate request: DER begins with $30 (this begins with $%.2X) ' +
      'and PEM holds a -----BEGIN CERTIFICATE REQUEST----- line', [Data[0]]), -1, -1);
  Len := 4 * ((Length(Data) + 2) div 3) + 1;
  SetLength(Base64, Len);
  R := DerToPem(@Data[0], Length(Data), PAnsiChar(Base64), @Len);
  if R <> CERTPICK_OK then raise Exception.CreateFmt('DerToPem failed with %d', [R]);
  SetLength(Base64, Len);
  Result := '-----BEGIN CERTIFICATE REQUEST-----'#10;
  I := 1;
  while I <= Length(Base64) do
  begin
    Result := Result + Copy(Base64, I, 64) + #10;
    Inc(I, 64);
  end;
  Result := Result + '-----END CERTIFICATE REQUEST-----'#10;
end;

function CertpickDateTime(const Text: AnsiString): TDateTime;
var
  I: LongInt;
  Digits: Boolean;
  Day, Time: TDateTime;
begin
  Digits := Length(Text) = 14;
  for I := 1 to Length(Text) do Digits := Digits and (Text[I] >= '0') and (Text[I] <= '9');
  if Digits and TryEncodeDate(StrToInt(Copy(Text, 1, 4)), StrToInt(Copy(Text, 5, 2)), StrToInt(Copy(Text, 7, 2)), Day) and
    TryEncodeTime(StrToInt(Copy(Text, 9, 2)), StrToInt(Copy(Text, 11, 2)), StrToInt(Copy(Text, 13, 2)), 0, Time) then
  begin
    Result := Day + Time;
    Exit;
  end;
  raise ECertpickValue.CreateFmt('"%s" is not a time as YYYYMMDDHHMMSS', [Text]);
end;

function CertpickIPAddressText(const Octets: TBytes): string;
var
  Groups: array[0..7] of LongInt;
  I, Start, Run, BestStart, BestRun: LongInt;
begin
  if Length(Octets) = 4 then
  begin
    Result := Format('%d.%d.%d.%d', [Octets[0], Octets[1], Octets[2], Octets[3]]);
    Exit;
  end;
  if Length(Octets) <> 16 then
    raise ECertpickValue.CreateFmt('%d octets are not an IPv4 (4) or IPv6 (16) address', [Length(Octets)]);
  for I := 0 to 7 do Groups[I] := Octets[2 * I] shl 8 or Octets[2 * I + 1];
  { The first longest run of two or more zero groups. }
  BestStart := -1;
  BestRun := 1;
  I := 0;
  while I < 8 do
  begin
    Start := I;
    while (I < 8) and (Groups[I] = 0) do Inc(I);
    Run := I - Start;
    if Run > BestRun then
    begin
      BestStart := Start;
      BestRun := Run;
    end;
    if Run = 0 then Inc(I);
  end;
  Result := '';
  I := 0;
  while I < 8 do
  begin
    if I = BestStart then
    begin
      Result := Result + '::';
      Inc(I, BestRun);
      Continue;
    end;
    if (Result <> '') and (Result[Length(Result)] <> ':') then Result := Result + ':';
    Result := Result + LowerCase(IntToHex(Groups[I], 1));
    Inc(I);
  end;
end;

function CertpickKeyUsage(Bits: LongInt; out Usage: TCertpickKeyUsage): Boolean;
var
  Bit: TCertpickKeyUsageBit;
begin
  Usage := [];
  Result := Bits <> -1;
  if not Result then Exit;
  for Bit := Low(TCertpickKeyUsageBit) to High(TCertpickKeyUsageBit) do
    if Bits and ($8000 shr Ord(Bit)) <> 0 then Include(Usage, Bit);
end;

function CertpickValidAt(const Der: TBytes; const Moment: AnsiString; out Valid: Boolean): LongInt;
var
  Time: AnsiString;
  Body, Algorithm, Signature: TBytes;
  BodyLen, AlgLen, SigLen: LongInt;
begin
  Valid := False;
  if (Length(Moment) <> 12) or (Length(Der) = 0) then
    raise ECertpickInput.Create('the moment is YYMMDDHHMMSS and the certificate not empty', -1, -1);
  { The moment as an encoded UTCTime; the outputs as large as the header says. }
  Time := #$17#$0D + Moment + 'Z';
  Body := nil;
  Signature := nil;
  Algorithm := nil;
  SetLength(Body, Length(Der));
  SetLength(Signature, Length(Der));
  SetLength(Algorithm, CERTPICK_ALGORITHM_SIZE);
  Result := GetPreCertVerified(Length(Der), @Der[0], PByte(PAnsiChar(Time)), @BodyLen, @Body[0], @AlgLen,
    @Algorithm[0], @SigLen, @Signature[0]);
  Valid := Result = CERTPICK_OK;
end;

var
  OfferedSelectors: TCertpickSelectors;

function CertpickOfferedSelectors: TCertpickSelectors;
var
  Items: array[0..ITEM_TABLE_SLOTS - 1] of Boolean;
  I, N: LongInt;
begin
  FillChar(Items, SizeOf(Items), 0);
  for I := 0 to High(CertpickNamedItems) do Items[CertpickNamedItems[I]] := True;
  for I := 0 to 9 do Items[ITEM_SUBJECT_ORG_UNIT_LIST + I] := True;
  Result := nil;
  SetLength(Result, 2 * ITEM_TABLE_SLOTS + 3);
  N := 0;
  for I := 0 to ITEM_TABLE_SLOTS - 1 do
    if Items[I] then
    begin
      Result[N] := I;
      Inc(N);
    end;
  for I := 0 to N - 1 do Result[N + I] := Result[I] or SELECTOR_UTF8;
  N := 2 * N;
  Result[N] := ITEM_SERIAL_NUMBER or (SERIAL_FORM_RAW shl SELECTOR_SERIAL_FORM_SHIFT);
  Result[N + 1] := ITEM_SERIAL_NUMBER or (SERIAL_FORM_HEX_UPPER shl SELECTOR_SERIAL_FORM_SHIFT);
  Result[N + 2] := ITEM_SERIAL_NUMBER or (SERIAL_FORM_HEX_LOWER shl SELECTOR_SERIAL_FORM_SHIFT);
  SetLength(Result, N + 3);
end;

function CertpickList(const Der: array of Byte; const Selectors: array of LongWord;
  out Entries: TCertInfoEntries; out Pool: TBytes): LongInt;
var
  Attempt, I, Len, Used: LongInt;
  CertPointer: PByte;
begin
  Entries := nil;
  Pool := nil;
  SetLength(Entries, System.Length(Selectors));
  for I := 0 to High(Selectors) do
  begin
    FillChar(Entries[I], SizeOf(CertInfoEntry), 0);
    Entries[I].selector := LongInt(Selectors[I]);
  end;
  CertPointer := nil;
  if System.Length(Der) > 0 then CertPointer := @Der[0];
  Len := 2 * System.Length(Der) + 16 * System.Length(Selectors);
  Result := CERTPICK_ERR_BUFFER_TOO_SMALL;
  for Attempt := 1 to 3 do
  begin
    SetLength(Pool, Len + 1);
    Used := Len;
    Result := GetCertInfoList(System.Length(Der), CertPointer, PCertInfoEntry(Entries), System.Length(Entries),
      @Pool[0], @Used);
    if Result = CERTPICK_OK then
    begin
      if (Used < 0) or (Used > Len) then raise Exception.CreateFmt('pool length %d of %d', [Used, Len]);
      for I := 0 to High(Entries) do
        if (Entries[I].offset < 0) or (Entries[I].length < 0) or (Entries[I].offset > Used - Entries[I].length) then
          raise Exception.Create('entry lies outside the pool');
      SetLength(Pool, Used);
      Exit;
    end;
    if (Result <> CERTPICK_ERR_BUFFER_TOO_SMALL) or (Used <= Len) then Break;
    Len := Used;
  end;
  Entries := nil;
  Pool := nil;
end;

function CertpickQuery(const Der: array of Byte; Selector: LongWord; out Octets: TBytes;
  out Value: LongInt): LongInt;
var
  Entries: TCertInfoEntries;
  Pool: TBytes;
begin
  Octets := nil;
  Value := 0;
  if System.Length(Der) = 0 then
  begin
    Result := CERTPICK_ERR_ARGUMENT;
    Exit;
  end;
  Result := CertpickList(Der, [Selector], Entries, Pool);
  if Result <> CERTPICK_OK then Exit;
  Result := Entries[0].result;
  Value := Entries[0].integer;
  Octets := Copy(Pool, Entries[0].offset, Entries[0].length);
end;

constructor TCertpickCertificate.Create(const Der: array of Byte);
var
  I: LongInt;
begin
  inherited Create;
  FDer := nil;
  SetLength(FDer, System.Length(Der));
  for I := 0 to High(Der) do FDer[I] := Der[I];
end;

function TCertpickCertificate.Query(Selector: LongWord; out Octets: TBytes; out Value: LongInt): LongInt;
var
  I, N: LongInt;
begin
  Octets := nil;
  Value := 0;
  if System.Length(FDer) = 0 then
  begin
    Result := CERTPICK_ERR_ARGUMENT;
    Exit;
  end;
  for I := 0 to High(OfferedSelectors) do
    if OfferedSelectors[I] = Selector then
    begin
      if not FRead then
      begin
        FResult := CertpickList(FDer, OfferedSelectors, FEntries, FPool);
        FRead := True;
      end;
      Result := FResult;
      if Result <> CERTPICK_OK then Exit;
      Result := FEntries[I].result;
      Value := FEntries[I].integer;
      Octets := Copy(FPool, FEntries[I].offset, FEntries[I].length);
      Exit;
    end;
  for I := 0 to High(FOtherSelectors) do
    if FOtherSelectors[I] = Selector then
    begin
      Result := FOtherResults[I];
      Value := FOtherValues[I];
      Octets := Copy(FOtherOctets[I], 0, System.Length(FOtherOctets[I]));
      Exit;
    end;
  Result := CertpickQuery(FDer, Selector, Octets, Value);
  N := System.Length(FOtherSelectors);
  SetLength(FOtherSelectors, N + 1);
  SetLength(FOtherResults, N + 1);
  SetLength(FOtherValues, N + 1);
  SetLength(FOtherOctets, N + 1);
  FOtherSelectors[N] := Selector;
  FOtherResults[N] := Result;
  FOtherValues[N] := Value;
  FOtherOctets[N] := Copy(Octets, 0, System.Length(Octets));
end;

constructor ECertpickInput.Create(const Reason: string; AClaimed, AHeld: Int64);
begin
  inherited Create(Reason);
  Claimed := AClaimed;
  Held := AHeld;
end;

function CertpickStatedSize(const Der: array of Byte): Int64;
var
  Header: array[0..11] of Byte;
  I: LongInt;
begin
  FillChar(Header, SizeOf(Header), 0);
  for I := 0 to System.Length(Der) - 1 do
  begin
    if I = 6 then Break;
    Header[I] := Der[I];
  end;
  case Header[1] of
    $80: Result := -1;
    $81: Result := 3 + Int64(Header[2]);
    $82: Result := 4 + (Int64(Header[2]) shl 8 or Header[3]);
    $84: Result := 6 + (Int64(Header[2]) shl 24 or Int64(Header[3]) shl 16 or Int64(Header[4]) shl 8 or
      Header[5]);
  else
    Result := 2 + Int64(Header[1]);
  end;
end;

procedure CertpickCheckWholeElement(const Der: array of Byte);
var
  Claimed: Int64;
begin
  Claimed := CertpickStatedSize(Der);
  if Claimed < 0 then
    raise ECertpickInput.Create('indefinite length: the element states no size', -1, System.Length(Der));
  if Claimed > System.Length(Der) then
    raise ECertpickInput.Create(Format('truncated: the element claims %d octets, the input holds %d',
      [Claimed, Int64(System.Length(Der))]), Claimed, System.Length(Der));
end;

function CertpickModulus(const Der: array of Byte; out Modulus: TBytes): LongInt;
var
  Len: LongInt;
begin
  Modulus := nil;
  CertpickCheckWholeElement(Der);
  SetLength(Modulus, CERTPICK_MODULUS_SIZE);
  Len := 0;
  Result := GetUsrPubKey(@Der[0], @Modulus[0], @Len);
  if Result <> CERTPICK_OK then Len := 0;
  if (Len < 0) or (Len > CERTPICK_MODULUS_SIZE) then raise Exception.CreateFmt('length %d', [Len]);
  SetLength(Modulus, Len);
end;

function CertpickStageOffset(Code: LongInt): LongInt;
begin
  if Code >= CERTPICK_STAGE_BMP_TO_UTF8 then Result := CERTPICK_STAGE_BMP_TO_UTF8
  else if Code >= CERTPICK_STAGE_UTF8_TO_ANSI then Result := CERTPICK_STAGE_UTF8_TO_ANSI
  else if Code >= CERTPICK_STAGE_REQUEST then Result := CERTPICK_STAGE_REQUEST
  else if Code >= CERTPICK_STAGE_ENVELOPE then Result := CERTPICK_STAGE_ENVELOPE
  else if Code >= CERTPICK_STAGE_NAME then Result := CERTPICK_STAGE_NAME
  else if Code >= CERTPICK_STAGE_EXTENSIONS then Result := CERTPICK_STAGE_EXTENSIONS
  else Result := 0;
end;

function CertpickStage(Code: LongInt): string;
begin
  case CertpickStageOffset(Code) of
    CERTPICK_STAGE_EXTENSIONS: Result := 'extensions';
    CERTPICK_STAGE_NAME: Result := 'distinguished name';
    CERTPICK_STAGE_ENVELOPE: Result := 'certificate envelope';
    CERTPICK_STAGE_REQUEST: Result := 'request envelope';
    CERTPICK_STAGE_UTF8_TO_ANSI: Result := 'UTF-8 to ANSI conversion';
    CERTPICK_STAGE_BMP_TO_UTF8: Result := 'BMPString to UTF-8 conversion';
  else
    Result := 'call';
  end;
end;

function CertpickMeaning(BaseCode: LongInt): string;
begin
  case BaseCode of
    CERTPICK_ERR_NO_RECORD: Result := 'a working record cannot be allocated';
    CERTPICK_ERR_BUFFER_TOO_SMALL: Result := 'an output buffer is too small';
    CERTPICK_ERR_ARGUMENT: Result := 'an argument is out of range, or no request header';
    CERTPICK_ERR_TOO_LONG: Result := 'a serial number or request attribute is too long';
    CERTPICK_ERR_NO_MEMORY: Result := 'working memory cannot be obtained';
    CERTPICK_ERR_MALFORMED: Result := 'malformed DER';
    CERTPICK_ERR_BASE64: Result := 'a character outside the Base64 alphabet';
    CERTPICK_ERR_NOT_IN_PERIOD: Result := 'the moment lies outside the validity period';
    CERTPICK_ERR_REQUEST_MALFORMED: Result := 'malformed request DER';
  else
    Result := 'unknown code';
  end;
end;

function FieldText(const Field: array of AnsiChar): AnsiString;
var
  N: LongInt;
begin
  N := 0;
  while (N < System.Length(Field)) and (Field[N] <> #0) do Inc(N);
  SetString(Result, PAnsiChar(@Field[0]), N);
end;

procedure Expect(const What: string; Actual, Expected: PtrInt);
begin
  if Actual <> Expected then
    raise Exception.CreateFmt('%s is %d, certpick.h has %d', [What, Actual, Expected]);
end;

{ The layouts as certpick.h fixes them. }
procedure CheckLayout;
var
  R: RequestRecord;
  E: RequestEntry;
  C: CertInfoEntry;
  Base: PByte;
begin
  Expect('SizeOf(RequestEntry)', SizeOf(RequestEntry), REQUEST_ENTRY_SIZE);
  Expect('RequestEntry.offset', PByte(@E.offset) - PByte(@E), 4);
  Expect('RequestEntry.length', PByte(@E.length) - PByte(@E), 8);
  Expect('SizeOf(CertInfoEntry)', SizeOf(CertInfoEntry), CERT_INFO_ENTRY_SIZE);
  Expect('CertInfoEntry.selector', PByte(@C.selector) - PByte(@C), 0);
  Expect('CertInfoEntry.result', PByte(@C.result) - PByte(@C), 4);
  Expect('CertInfoEntry.integer', PByte(@C.integer) - PByte(@C), 8);
  Expect('CertInfoEntry.offset', PByte(@C.offset) - PByte(@C), 12);
  Expect('CertInfoEntry.length', PByte(@C.length) - PByte(@C), 16);
  Expect('SizeOf(RequestRecord)', SizeOf(RequestRecord), REQUEST_RECORD_SIZE);
  Base := PByte(@R);
  Expect('RequestRecord.publicKeyLength', PByte(@R.publicKeyLength) - Base, 1024);
  Expect('RequestRecord.country', PByte(@R.country) - Base, 1028);
  Expect('RequestRecord.organization', PByte(@R.organization) - Base, 1284);
  Expect('RequestRecord.organizationalUnit', PByte(@R.organizationalUnit) - Base, 1540);
  Expect('RequestRecord.stateOrProvince', PByte(@R.stateOrProvince) - Base, 1796);
  Expect('RequestRecord.commonName', PByte(@R.commonName) - Base, 2052);
  Expect('RequestRecord.locality', PByte(@R.locality) - Base, 2308);
  Expect('RequestRecord.emailAddress', PByte(@R.emailAddress) - Base, 2564);
  Expect('RequestRecord.otherNameValue', PByte(@R.otherNameValue) - Base, 2820);
  Expect('RequestRecord.otherNameValueLength', PByte(@R.otherNameValueLength) - Base, 3076);
  Expect('RequestRecord.dnsNames', PByte(@R.dnsNames) - Base, 3080);
  Expect('RequestRecord.ipAddress', PByte(@R.ipAddress) - Base, 7176);
  Expect('RequestRecord.uri', PByte(@R.uri) - Base, 7432);
  Expect('RequestRecord.organizationalUnits', PByte(@R.organizationalUnits) - Base, 7688);
end;

initialization
  CheckLayout;
  OfferedSelectors := CertpickOfferedSelectors;
end.
