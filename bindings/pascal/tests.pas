{ Tests of the unit: certificates and requests from PEM or DER and the
  value helpers (times, IP addresses, key usage), the whole-element check
  (CertpickModulus calls GetUsrPubKey, which takes no input length, only on
  an input that holds the whole element its first header states) and
  GetCertInfoList through the declarations, CertpickQuery and
  TCertpickCertificate (their answers are GetCertInfo's, the size query, a
  pool too small, refused arguments).

    fpc tests.pas && ./tests SAMPLE.der [CERT...]
  (CERT: more certificates, DER or PEM). Prints one line per case; exits
  with 1 when one fails. }
program tests;

{$IFDEF FPC}{$mode delphi}{$ENDIF}

uses SysUtils, Classes, certpick;

var
  Failures: LongInt = 0;

procedure Expect(Ok: Boolean; const What: string);
begin
  if Ok then WriteLn('ok    ', What) else WriteLn('FAIL  ', What);
  if not Ok then Inc(Failures);
end;

function Hex(const Text: string): TBytes;
var
  I: LongInt;
begin
  Result := nil;
  SetLength(Result, Length(Text) div 2);
  for I := 0 to High(Result) do Result[I] := StrToInt('$' + Copy(Text, 2 * I + 1, 2));
end;

{ A PEM certificate's octets through the library's own PemToDer; other
  files as they are. }
function ReadCertificate(const Path: string): TBytes;
begin
  Result := CertpickCertificateOctets(CertpickReadFile(Path));
end;

function Answer(R, Value: LongInt; const Octets: TBytes): string;
begin
  Result := Format('%d %d %s', [R, Value, CertpickHex(Octets)]);
end;

{ One GetCertInfo call with a buffer one octet larger than any answer
  needs. }
function Single(const Der: TBytes; Selector: LongWord): string;
var
  Buffer: TBytes;
  Value, Len, R: LongInt;
begin
  Buffer := nil;
  SetLength(Buffer, 3 * Length(Der) + 4096 + 1);
  Value := 0;
  Len := Length(Buffer);
  R := GetCertInfo(Length(Der), @Der[0], Selector, @Value, @Len, @Buffer[0]);
  if R <> CERTPICK_OK then Len := 0;
  Result := Answer(R, Value, Copy(Buffer, 0, Len));
end;

function Serial(Form, Utf8: LongWord): LongWord;
begin
  Result := ITEM_SERIAL_NUMBER or Utf8 or (Form shl SELECTOR_SERIAL_FORM_SHIFT);
end;

var
  { Text items as stored and as UTF-8, integer items, octet items, dates,
    the serial number in every form (7 reads as lower case), an item
    without a producer and one of the organizational unit list. }
  Selectors: array of LongWord;

procedure MakeSelectors;
const
  U = SELECTOR_UTF8;
  Items: array[0..32] of LongWord = (
    ITEM_SUBJECT_COMMON_NAME, ITEM_SUBJECT_COMMON_NAME or U, ITEM_ISSUER_COMMON_NAME or U,
    ITEM_SUBJECT_ORGANIZATION, ITEM_ISSUER_ORG_UNITS or U, ITEM_SUBJECT_ORG_UNIT_LIST or U, ITEM_SAN_DNS_NAMES,
    ITEM_CRL_DISTRIBUTION_POINT, ITEM_OCSP_URL or U, ITEM_SIGNATURE_ALGORITHM, ITEM_SIGNATURE_ALGORITHM_NAME,
    ITEM_VERSION, ITEM_KEY_USAGE, ITEM_BASIC_CONSTRAINTS_CA, ITEM_NETSCAPE_CERT_TYPE, ITEM_VENDOR_NUMBER,
    ITEM_PUBLIC_KEY, ITEM_USER_PUBLIC_KEY, ITEM_SUBJECT_KEY_ID, ITEM_AUTHORITY_KEY_ID, ITEM_ISSUER_UNIQUE_ID,
    ITEM_OTHER_NAME_VALUE, ITEM_SAN_IP_ADDRESS, ITEM_NOT_BEFORE, ITEM_NOT_AFTER or U,
    ITEM_SERIAL_NUMBER, ITEM_SERIAL_NUMBER or (1 shl 24), ITEM_SERIAL_NUMBER or (2 shl 24),
    ITEM_SERIAL_NUMBER or (3 shl 24), ITEM_SERIAL_NUMBER or (7 shl 24), ITEM_SERIAL_NUMBER or U or (2 shl 24),
    4, 500);
var
  I: LongInt;
begin
  SetLength(Selectors, Length(Items));
  for I := 0 to High(Items) do Selectors[I] := Items[I];
end;

function EntryAnswers(const Entries: TCertInfoEntries; const Pool: TBytes): TStringArray;
var
  I: LongInt;
begin
  Result := nil;
  SetLength(Result, Length(Entries));
  for I := 0 to High(Entries) do
    Result[I] := Answer(Entries[I].result, Entries[I].integer, Copy(Pool, Entries[I].offset, Entries[I].length));
end;

function Differences(const A, B: TStringArray; out First: LongInt): LongInt;
var
  I: LongInt;
begin
  Result := 0;
  First := -1;
  for I := 0 to High(A) do
    if A[I] <> B[I] then
    begin
      if First < 0 then First := I;
      Inc(Result);
    end;
end;

function FreshEntries: TCertInfoEntries;
var
  I: LongInt;
begin
  Result := nil;
  SetLength(Result, Length(Selectors));
  for I := 0 to High(Selectors) do
  begin
    FillChar(Result[I], SizeOf(CertInfoEntry), 0);
    Result[I].selector := LongInt(Selectors[I]);
  end;
end;

procedure ListTests(const Name: string; const Der: TBytes);
var
  Expected, Got: TStringArray;
  Entries: TCertInfoEntries;
  Pool, Octets: TBytes;
  Offered: TCertpickSelectors;
  Cert: TCertpickCertificate;
  I, R, Value, First, Differ, Needed, Len: LongInt;
begin
  Expected := nil;
  SetLength(Expected, Length(Selectors));
  Needed := 0;
  for I := 0 to High(Selectors) do
  begin
    Expected[I] := Single(Der, Selectors[I]);
    if Copy(Expected[I], 1, 2) = '0 ' then
      Inc(Needed, (Length(Expected[I]) - Length(Copy(Expected[I], 1, LastDelimiter(' ', Expected[I])))) div 2 + 1);
  end;
  R := CertpickList(Der, Selectors, Entries, Pool);
  Got := EntryAnswers(Entries, Pool);
  Differ := Differences(Got, Expected, First);
  Expect((R = CERTPICK_OK) and (Differ = 0), Format('%s: CertpickList answers equal GetCertInfo''s: %d, %d differ',
    [Name, R, Differ]));

  { CertpickQuery and TCertpickCertificate, every offered selector. }
  Offered := CertpickOfferedSelectors;
  Cert := TCertpickCertificate.Create(Der);
  try
    Differ := 0;
    for I := 0 to High(Offered) do
    begin
      R := Cert.Query(Offered[I], Octets, Value);
      if Answer(R, Value, Octets) <> Single(Der, Offered[I]) then Inc(Differ);
    end;
    Expect(Differ = 0, Format('%s: TCertpickCertificate''s %d offered selectors answer as GetCertInfo: %d differ',
      [Name, Length(Offered), Differ]));
    R := Cert.Query(Serial(7, SELECTOR_UTF8), Octets, Value);
    Expect(Answer(R, Value, Octets) = Single(Der, Serial(7, SELECTOR_UTF8)),
      Format('%s: a selector outside them answered too: %s', [Name, Answer(R, Value, Octets)]));
  finally
    Cert.Free;
  end;
  Differ := 0;
  for I := 0 to High(Selectors) do
  begin
    R := CertpickQuery(Der, Selectors[I], Octets, Value);
    if Answer(R, Value, Octets) <> Expected[I] then Inc(Differ);
  end;
  Expect(Differ = 0, Format('%s: CertpickQuery answers as GetCertInfo: %d differ', [Name, Differ]));

  { The size query, a pool one octet short, the pool it asked for. }
  Entries := FreshEntries;
  Len := 0;
  R := GetCertInfoList(Length(Der), @Der[0], @Entries[0], Length(Entries), nil, @Len);
  if Needed = 0 then
  begin
    { A certificate that is not decoded gives every entry its code and
      takes no pool octet. }
    Expect((R = 0) and (Len = 0), Format('%s: size query gives 0 and 0: %d, %d', [Name, R, Len]));
    Exit;
  end;
  Expect((R = 2) and (Len = Needed), Format('%s: size query gives 2 and %d: %d, %d', [Name, Needed, R, Len]));
  Entries := FreshEntries;
  Pool := nil;
  SetLength(Pool, Needed - 1);
  Len := Needed - 1;
  R := GetCertInfoList(Length(Der), @Der[0], @Entries[0], Length(Entries), @Pool[0], @Len);
  Differ := Differences(EntryAnswers(Entries, Pool), Expected, First);
  Expect((R = 2) and (Len = Needed) and (Differ = 1) and (Entries[First].result = 2) and
    (Entries[First].offset = 0) and (Entries[First].length = 0),
    Format('%s: one octet short: 2, %d asked for, one entry 2 and the rest answered: %d, %d, %d differ',
    [Name, Needed, R, Len, Differ]));
  Entries := FreshEntries;
  SetLength(Pool, Needed);
  Len := Needed;
  R := GetCertInfoList(Length(Der), @Der[0], @Entries[0], Length(Entries), @Pool[0], @Len);
  Differ := Differences(EntryAnswers(Entries, Pool), Expected, First);
  Expect((R = 0) and (Len = Needed) and (Differ = 0),
    Format('%s: the pool asked for: 0 and every answer: %d, %d, %d differ', [Name, R, Len, Differ]));
end;

{ Arguments refused with 5 and nothing written: the entries, the pool and
  the pool length as they were. }
procedure RefusedTests(const Sample: TBytes);
type
  TCase = record
    Name: string;
    CertLength, Count, PoolLength: LongInt;
    HasCert, HasEntries, HasPool, HasLength: Boolean;
  end;
var
  Cases: array[0..6] of TCase;
  Entries: array[0..1] of CertInfoEntry;
  Pool: array[0..63] of Byte;
  I, K, R, Len: LongInt;
  Untouched: Boolean;
  CertPointer, PoolPointer: PByte;
  EntryPointer: PCertInfoEntry;
  LenPointer: PLongInt;

  procedure Put(N: LongInt; const AName: string; ACertLength: LongInt; ACert: Boolean; ACount, APoolLength: LongInt;
    AEntries, APool, ALength: Boolean);
  begin
    Cases[N].Name := AName;
    Cases[N].CertLength := ACertLength;
    Cases[N].HasCert := ACert;
    Cases[N].Count := ACount;
    Cases[N].PoolLength := APoolLength;
    Cases[N].HasEntries := AEntries;
    Cases[N].HasPool := APool;
    Cases[N].HasLength := ALength;
  end;

begin
  Put(0, 'null certificate of length 1', 1, False, 2, 64, True, True, True);
  Put(1, 'null certificate of the sample''s length', System.Length(Sample), False, 2, 64, True, True, True);
  Put(2, 'null pool with a pool length of 1', System.Length(Sample), True, 2, 1, True, False, True);
  Put(3, 'null entries with a count of 1', System.Length(Sample), True, 1, 64, False, True, True);
  Put(4, 'null pool length', System.Length(Sample), True, 2, 64, True, True, False);
  Put(5, 'count -1', System.Length(Sample), True, -1, 64, True, True, True);
  Put(6, 'pool length -1', System.Length(Sample), True, 2, -1, True, True, True);
  for I := 0 to High(Cases) do
  begin
    for K := 0 to 1 do
    begin
      Entries[K].selector := 27;
      Entries[K].result := 77;
      Entries[K].integer := 77;
      Entries[K].offset := 77;
      Entries[K].length := 77;
    end;
    FillChar(Pool, SizeOf(Pool), $A5);
    Len := Cases[I].PoolLength;
    CertPointer := nil;
    if Cases[I].HasCert then CertPointer := @Sample[0];
    EntryPointer := nil;
    if Cases[I].HasEntries then EntryPointer := @Entries[0];
    PoolPointer := nil;
    if Cases[I].HasPool then PoolPointer := @Pool[0];
    LenPointer := nil;
    if Cases[I].HasLength then LenPointer := @Len;
    R := GetCertInfoList(Cases[I].CertLength, CertPointer, EntryPointer, Cases[I].Count, PoolPointer, LenPointer);
    Untouched := Len = Cases[I].PoolLength;
    for K := 0 to 1 do
      Untouched := Untouched and (Entries[K].result = 77) and (Entries[K].integer = 77) and
        (Entries[K].offset = 77) and (Entries[K].length = 77);
    for K := 0 to High(Pool) do Untouched := Untouched and (Pool[K] = $A5);
    Expect((R = 5) and Untouched, Format('%s: 5, nothing written: %d, %s',
      [Cases[I].Name, R, BoolToStr(Untouched, 'untouched', 'written')]));
  end;
  Len := 0;
  R := GetCertInfoList(System.Length(Sample), @Sample[0], nil, 0, nil, @Len);
  Expect((R = 0) and (Len = 0), Format('no entries and no pool, both of length 0: 0 and 0: %d, %d', [R, Len]));
end;

{ What CertpickModulus makes of Der, as one line. }
function ModulusOutcome(const Der: TBytes): string;
var
  Modulus: TBytes;
  R: LongInt;
begin
  try
    R := CertpickModulus(Der, Modulus);
    if R = CERTPICK_OK then Result := Format('answered %d octets', [Length(Modulus)])
    else Result := Format('code %d', [R]);
  except
    on E: ECertpickInput do Result := 'ECertpickInput: ' + E.Message;
  end;
end;

{ What each helper makes of an input, as one line: its answer, or the
  exception it raised as 'Class: message'. }
function Outcome(Kind: Char; const Input: TBytes): string;
var
  Blocks: TCertpickBlocks;
begin
  try
    case Kind of
      'c': begin
          Blocks := CertpickCertificates(Input);
          Result := Format('%d certificates', [Length(Blocks)]);
        end;
      'r': Result := CertpickRequestText(Input);
      't': Result := FormatDateTime('yyyy-mm-dd hh:nn:ss', CertpickDateTime(CertpickOctetsText(Input)));
    else
      Result := CertpickIPAddressText(Input);
    end;
  except
    on E: Exception do Result := E.ClassName + ': ' + E.Message;
  end;
end;

function SameOctets(const A, B: TBytes): Boolean;
begin
  Result := (Length(A) = Length(B)) and ((Length(A) = 0) or CompareMem(@A[0], @B[0], Length(A)));
end;

function Octets(const Text: AnsiString): TBytes;
begin
  Result := nil;
  SetLength(Result, Length(Text));
  if Length(Text) > 0 then Move(Text[1], Result[0], Length(Text));
end;

{ Certificates from DER, PEM and bundles; requests from PEM and DER; the
  inputs refused with what is accepted. }
procedure InputTests(const Samples: string);
var
  Der, Pem, Ca, Both, RequestPem, RequestDer: TBytes;
  Blocks: TCertpickBlocks;
  FromPem, FromDer: RequestRecord;
  Text, PemText: AnsiString;
  R1, R2: LongInt;
  Got: string;
  I: LongInt;
  Refused: array[0..4, 0..1] of AnsiString;
begin
  Der := CertpickReadFile(Samples + 'sample-cert.der');
  Pem := CertpickReadFile(Samples + 'sample-cert.pem');
  Ca := CertpickReadFile(Samples + 'sample-ca.pem');
  Blocks := CertpickCertificates(Der);
  Expect((Length(Blocks) = 1) and SameOctets(Blocks[0], Der), 'DER octets: the one certificate');
  Blocks := CertpickCertificates(Pem);
  Expect((Length(Blocks) = 1) and SameOctets(Blocks[0], Der), 'PEM octets: the DER file''s certificate');
  Both := Octets('two certificates'#10 + CertpickOctetsText(Pem) + 'between'#13#10 + StringReplace(CertpickOctetsText(Ca), #10, #13#10,
    [rfReplaceAll]));
  Blocks := CertpickCertificates(Both);
  Expect((Length(Blocks) = 2) and SameOctets(Blocks[0], Der) and SameOctets(Blocks[1], CertpickCertificateOctets(Ca)),
    Format('a bundle of two (CR LF in the second): both, in order: %d', [Length(Blocks)]));

  RequestPem := CertpickReadFile(Samples + 'sample-request.pem');
  RequestDer := CertpickPemBlocks(RequestPem, 'CERTIFICATE REQUEST')[0];
  Text := CertpickRequestText(RequestDer);
  PemText := CertpickRequestText(RequestPem);
  R1 := RC_decodep10pemtxt(PAnsiChar(PemText), Length(PemText), @FromPem);
  R2 := RC_decodep10pemtxt(PAnsiChar(Text), Length(Text), @FromDer);
  Expect((R1 = 0) and (R2 = 0) and (Copy(Text, 1, 36) = '-----BEGIN CERTIFICATE REQUEST-----'#10) and
    CompareMem(@FromPem, @FromDer, SizeOf(RequestRecord)) and (FieldText(FromDer.commonName) = 'client.example.com'),
    Format('a request as DER decodes as its PEM: %d, %d, %s', [R1, R2, FieldText(FromDer.commonName)]));

  Refused[0, 0] := 'MIIB';
  Refused[0, 1] := 'ECertpickInput: not a certificate: DER begins with $30 (this begins with $4D)';
  Refused[1, 0] := '';
  Refused[1, 1] := 'ECertpickInput: no certificate: pass its DER octets or its PEM text';
  Refused[2, 0] := CertpickOctetsText(RequestPem);
  Refused[2, 1] := 'ECertpickInput: this is a certificate request, not a certificate';
  Refused[3, 0] := '-----BEGIN CERTIFICATE-----'#10'MIIB'#10;
  Refused[3, 1] := 'ECertpickInput: PEM block 1: -----BEGIN CERTIFICATE----- has no -----END CERTIFICATE----- line';
  Refused[4, 0] := StringReplace(CertpickOctetsText(Pem), '-----'#10'MII', '-----'#10'M*I', []);
  Refused[4, 1] := 'ECertpickInput: PEM block 1 (CERTIFICATE): its text is not Base64';
  for I := 0 to High(Refused) do
  begin
    Got := Outcome('c', Octets(Refused[I, 0]));
    Expect(Copy(Got, 1, Length(Refused[I, 1])) = Refused[I, 1], 'refused: ' + Got);
  end;
  Got := Outcome('r', Octets('MIIB'));
  Expect(Pos('PEM holds a -----BEGIN CERTIFICATE REQUEST----- line', Got) > 0, 'request refused: ' + Got);
end;

{ Validity times, IP addresses and key usage in Pascal's types. }
procedure ValueTests(const Samples: string);
const
  Dates: array[0..5, 0..1] of string = (
    ('20250601000000', '2025-06-01 00:00:00'), ('20351231235959', '2035-12-31 23:59:59'),
    ('2025AB01000000', 'ECertpickValue: "2025AB01000000" is not a time as YYYYMMDDHHMMSS'),
    ('20251301000000', 'ECertpickValue: "20251301000000" is not a time as YYYYMMDDHHMMSS'),
    ('20250230000000', 'ECertpickValue: "20250230000000" is not a time as YYYYMMDDHHMMSS'),
    ('2025060100000', 'ECertpickValue: "2025060100000" is not a time as YYYYMMDDHHMMSS'));
  Addresses: array[0..7, 0..1] of string = (
    ('C000020A', '192.0.2.10'), ('20010DB8000000000000000000000001', '2001:db8::1'),
    ('00000000000000000000000000000000', '::'), ('20010DB8000000000001000000000001', '2001:db8::1:0:0:1'),
    ('20010000000000010000000000000001', '2001:0:0:1::1'), ('20010DB8000000010001000100010001', '2001:db8:0:1:1:1:1:1'),
    ('00000000000000000000000000000001', '::1'),
    ('C00002', 'ECertpickValue: 3 octets are not an IPv4 (4) or IPv6 (16) address'));
var
  I, Value: LongInt;
  Got: string;
  Usage: TCertpickKeyUsage;
  Cert: TCertpickCertificate;
  Found: TBytes;
begin
  for I := 0 to High(Dates) do
  begin
    Got := Outcome('t', Octets(Dates[I, 0]));
    Expect(Got = Dates[I, 1], 'time ' + Dates[I, 0] + ': ' + Got);
  end;
  for I := 0 to High(Addresses) do
  begin
    Got := Outcome('a', Hex(Addresses[I, 0]));
    Expect(Got = Addresses[I, 1], 'address ' + Addresses[I, 0] + ': ' + Got);
  end;
  Expect(CertpickKeyUsage($A000, Usage) and (Usage = [kuDigitalSignature, kuKeyEncipherment]), 'key usage $A000');
  Expect(CertpickKeyUsage($0080, Usage) and (Usage = [kuDecipherOnly]), 'key usage $0080: decipherOnly');
  Expect(not CertpickKeyUsage(-1, Usage) and (Usage = []), 'key usage -1: absent');
  { The sample's own values. }
  Cert := TCertpickCertificate.Create(CertpickCertificates(CertpickReadFile(Samples + 'sample-cert.pem'))[0]);
  try
    Cert.Query(ITEM_SAN_IP_ADDRESS, Found, Value);
    Got := CertpickIPAddressText(Found);
    Cert.Query(ITEM_NOT_AFTER, Found, Value);
    Got := Got + ' ' + FormatDateTime('yyyy-mm-dd hh:nn:ss', CertpickDateTime(CertpickOctetsText(Found)));
    Cert.Query(ITEM_KEY_USAGE, Found, Value);
    Expect((Got = '192.0.2.10 2035-05-31 23:59:59') and CertpickKeyUsage(Value, Usage) and
      (Usage = [kuDigitalSignature, kuKeyEncipherment]), 'the sample''s address, notAfter and key usage: ' + Got);
  finally
    Cert.Free;
  end;
end;

const
  Cases: array[0..5, 0..2] of string = (
    ('outer length one more than held', '30093002050030020600',
     'ECertpickInput: truncated: the element claims 11 octets, the input holds 10'),
    ('a tag alone', '30', 'ECertpickInput: truncated: the element claims 2 octets, the input holds 1'),
    ('indefinite form', '308030023002050030083002050030020600',
     'ECertpickInput: indefinite length: the element states no size'),
    ('four-octet length 2^32 - 1', '3084FFFFFFFF30020500',
     'ECertpickInput: truncated: the element claims 4294967301 octets, the input holds 10'),
    ('four-octet length 2^31', '30848000000030020500',
     'ECertpickInput: truncated: the element claims 2147483654 octets, the input holds 10'),
    { A SEQUENCE of two SEQUENCEs and no signature: whole in its ten octets. }
    ('the ten-octet certificate, whole: the library''s 75', '30083002050030020600', 'code 75'));
var
  I: LongInt;
  Sample, Cut, Longer: TBytes;
  Got: string;
begin
  MakeSelectors;
  InputTests(ExtractFilePath(ExpandFileName(ParamStr(1))));
  ValueTests(ExtractFilePath(ExpandFileName(ParamStr(1))));
  for I := 1 to ParamCount do ListTests(ExtractFileName(ParamStr(I)), ReadCertificate(ParamStr(I)));
  ListTests('not a certificate', Hex('3003020100'));
  RefusedTests(CertpickReadFile(ParamStr(1)));
  for I := 0 to High(Cases) do
  begin
    Got := ModulusOutcome(Hex(Cases[I, 1]));
    Expect(Got = Cases[I, 2], Cases[I, 0] + ': ' + Got);
  end;
  Sample := CertpickReadFile(ParamStr(1));
  Cut := Copy(Sample, 0, Length(Sample) - 1);
  Got := ModulusOutcome(Cut);
  Expect(Got = Format('ECertpickInput: truncated: the element claims %d octets, the input holds %d',
    [Length(Sample), Length(Cut)]), 'two-octet length cut by one: ' + Got);
  Got := ModulusOutcome(Sample);
  Expect(Got = 'answered 256 octets', 'the sample whole: ' + Got);
  Longer := Copy(Sample, 0, Length(Sample));
  SetLength(Longer, Length(Sample) + 2);
  Longer[Length(Sample) + 1] := $FF;
  Got := ModulusOutcome(Longer);
  Expect(Got = 'answered 256 octets', 'the sample and two octets after it: ' + Got);
  if Failures = 0 then WriteLn('all passed') else WriteLn(Failures, ' failed');
  if Failures <> 0 then Halt(1);
end.
