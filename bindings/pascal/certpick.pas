{ certpick for Delphi and Free Pascal: the thirteen exports (stdcall;
  external), the constants of certpick.h, the two request records, a check
  of their layout when the unit starts, and a small safe query
  (CertpickQuery) that sizes the buffer, drops the zero octet after a text
  and handles the "length equal to capacity reads as 0" rule. CertpickModulus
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

{ ---- The thirteen exports ---- }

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

{ ---- The safe query ---- }

{ Asks GetCertInfo for one item of the certificate Der and hands its octets
  (no zero octet) to Octets and its integer to Value. There is no size
  query: the call is repeated with a larger buffer on "too small" (2, 130,
  146); a 0 length is confirmed with one octet more, because a value that
  exactly fills the buffer reports 0. Returns the result code. }
function CertpickQuery(const Der: array of Byte; Selector: LongWord; out Octets: TBytes;
  out Value: LongInt): LongInt;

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

implementation

function CertpickQuery(const Der: array of Byte; Selector: LongWord; out Octets: TBytes;
  out Value: LongInt): LongInt;
var
  Buffer: TBytes;
  Capacity, Limit, Len: LongInt;
  Confirming, TooSmall: Boolean;
begin
  Octets := nil;
  Value := 0;
  if System.Length(Der) = 0 then
  begin
    Result := CERTPICK_ERR_ARGUMENT;
    Exit;
  end;
  Limit := 4 * System.Length(Der) + 64;
  Capacity := 256;
  if Capacity > Limit then Capacity := Limit;
  Confirming := False;
  while True do
  begin
    SetLength(Buffer, Capacity);
    Len := Capacity;
    Result := GetCertInfo(System.Length(Der), @Der[0], Selector, @Value, @Len, @Buffer[0]);
    if Result = CERTPICK_OK then
    begin
      if (Len <> 0) or Confirming then
      begin
        if (Len < 0) or (Len > Capacity) then raise Exception.CreateFmt('length %d', [Len]);
        Octets := Copy(Buffer, 0, Len);
        Exit;
      end;
      Confirming := True;
      Inc(Capacity);
      Continue;
    end;
    TooSmall := (Result = CERTPICK_ERR_BUFFER_TOO_SMALL) or
      (Result = CERTPICK_ERR_BUFFER_TOO_SMALL + CERTPICK_STAGE_UTF8_TO_ANSI) or
      (Result = CERTPICK_ERR_BUFFER_TOO_SMALL + CERTPICK_STAGE_BMP_TO_UTF8);
    if not TooSmall or (Capacity >= Limit) then Exit;
    Capacity := Capacity * 2;
    if Capacity > Limit then Capacity := Limit;
  end;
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
  Base: PByte;
begin
  Expect('SizeOf(RequestEntry)', SizeOf(RequestEntry), REQUEST_ENTRY_SIZE);
  Expect('RequestEntry.offset', PByte(@E.offset) - PByte(@E), 4);
  Expect('RequestEntry.length', PByte(@E.length) - PByte(@E), 8);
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
end.
