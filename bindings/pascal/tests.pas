{ Tests of the unit's whole-element check: CertpickModulus calls
  GetUsrPubKey, which takes no input length, only on an input that holds
  the whole element its first header states.

    fpc tests.pas && ./tests SAMPLE.der
  Prints one line per case; exits with 1 when one fails. }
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

function ReadFile(const Path: string): TBytes;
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
  for I := 0 to High(Cases) do
  begin
    Got := ModulusOutcome(Hex(Cases[I, 1]));
    Expect(Got = Cases[I, 2], Cases[I, 0] + ': ' + Got);
  end;
  Sample := ReadFile(ParamStr(1));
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
