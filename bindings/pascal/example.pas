{ Prints what certpick reads from certificate files (DER or PEM) and
  certificate requests (PEM or DER), through the unit certpick.

    fpc example.pas && ./example FILE...
  (natively libcertpick.so must be on the library path; on Windows
  certpick.dll beside the program) }
program example;

{$IFDEF FPC}{$mode delphi}{$ENDIF}

uses SysUtils, certpick;

{ The octets of an item, from the certificate's one list call. }
function Item(Cert: TCertpickCertificate; Selector: LongWord): TBytes;
var
  Value, R: LongInt;
begin
  R := Cert.Query(Selector, Result, Value);
  if R <> CERTPICK_OK then
    raise Exception.CreateFmt('GetCertInfoList(%d) failed with %d (%s)', [Selector, R, CertpickStage(R)]);
end;

function IntegerItem(Cert: TCertpickCertificate; Selector: LongWord): LongInt;
var
  Octets: TBytes;
  R: LongInt;
begin
  R := Cert.Query(Selector, Octets, Result);
  if R <> CERTPICK_OK then raise Exception.CreateFmt('GetCertInfoList(%d) failed with %d', [Selector, R]);
end;

procedure PrintCertificate(const Der: TBytes);
var
  Usage, R: LongInt;
  Modulus: TBytes;
  Valid: Boolean;
  Cert: TCertpickCertificate;
begin
  Cert := TCertpickCertificate.Create(Der);
  try
    WriteLn('  subject CN: ', CertpickOctetsText(Item(Cert, ITEM_SUBJECT_COMMON_NAME or SELECTOR_UTF8)));
    WriteLn('  issuer CN: ', CertpickOctetsText(Item(Cert, ITEM_ISSUER_COMMON_NAME or SELECTOR_UTF8)));
    WriteLn('  serial: ', CertpickOctetsText(Item(Cert, ITEM_SERIAL_NUMBER or
      (SERIAL_FORM_HEX_UPPER shl SELECTOR_SERIAL_FORM_SHIFT))));
    WriteLn('  notBefore: ', FormatDateTime('yyyymmddhhnnss', CertpickDateTime(CertpickOctetsText(Item(Cert, ITEM_NOT_BEFORE)))));
    WriteLn('  notAfter: ', FormatDateTime('yyyymmddhhnnss', CertpickDateTime(CertpickOctetsText(Item(Cert, ITEM_NOT_AFTER)))));
    Usage := IntegerItem(Cert, ITEM_KEY_USAGE);
    if Usage < 0 then WriteLn('  key usage: absent') else WriteLn('  key usage: 0x', IntToHex(Usage, 4));
    WriteLn('  subject key id: ', CertpickHex(Item(Cert, ITEM_SUBJECT_KEY_ID)));
  finally
    Cert.Free;
  end;

  R := CertpickModulus(Der, Modulus);
  if R = CERTPICK_OK then WriteLn('  modulus: ', Length(Modulus), ' octets')
  else WriteLn('  modulus: none (code ', R, ', ', CertpickStage(R), ')');
  R := CertpickValidAt(Der, '300101000000', Valid);
  if (R <> CERTPICK_OK) and (R <> CERTPICK_ERR_NOT_IN_PERIOD) then
    raise Exception.CreateFmt('GetPreCertVerified failed with %d', [R]);
  if Valid then WriteLn('  valid at 300101000000: yes') else WriteLn('  valid at 300101000000: no');
end;

{ A request given as PEM or DER. }
procedure PrintRequest(const Data: TBytes);
var
  Pem: AnsiString;
  Rec: RequestRecord;
  List: array[0..REQUEST_LIST_MIN_ENTRIES - 1] of RequestEntry;
  Pool: array[0..16383] of Byte;
  Capacity, R, N: LongInt;
begin
  Pem := CertpickRequestText(Data);
  R := RC_decodep10pemtxt(PAnsiChar(Pem), Length(Pem), @Rec);
  if R <> CERTPICK_OK then raise Exception.CreateFmt('RC_decodep10pemtxt failed with %d', [R]);
  WriteLn('  request CN: ', FieldText(Rec.commonName));
  WriteLn('  request dnsNames: ', FieldText(Rec.dnsNames));
  WriteLn('  request OU 1: ', FieldText(Rec.organizationalUnits[0]));
  WriteLn('  request key: ', Rec.publicKeyLength, ' octets');
  Capacity := SizeOf(Pool);
  R := RC_decodep10pemtxtA(PAnsiChar(Pem), Length(Pem), @List[0], @Pool[0], @Capacity);
  if R <> CERTPICK_OK then raise Exception.CreateFmt('RC_decodep10pemtxtA failed with %d', [R]);
  N := 0;
  while (N <= High(List)) and (List[N].item <> 0) do Inc(N);
  WriteLn('  request entries: ', N);
end;

const
  NotACertificate: array[0..4] of Byte = ($30, $03, $02, $01, $00);
var
  I, R, Value: LongInt;
  Data, Octets: TBytes;
begin
  for I := 1 to ParamCount do
  begin
    Data := CertpickReadFile(ParamStr(I));
    WriteLn(ExtractFileName(ParamStr(I)));
    if Pos('CERTIFICATE REQUEST-----', CertpickOctetsText(Data)) > 0 then PrintRequest(Data)
    else PrintCertificate(CertpickCertificates(Data)[0]);
  end;
  { A failure is a result code that names its stage. }
  R := CertpickQuery(NotACertificate, ITEM_SUBJECT_COMMON_NAME, Octets, Value);
  if R = CERTPICK_OK then
  begin
    WriteLn('not a certificate: no failure');
    Halt(1);
  end;
  WriteLn('not a certificate: code ', R, ', stage ', CertpickStage(R), ', ',
    CertpickMeaning(R - CertpickStageOffset(R)));
end.
