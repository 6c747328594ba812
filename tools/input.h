// The inspector's inputs: files or standard input, DER or PEM, one
// certificate or request per DER file and one per PEM block.
#ifndef CERTPICK_TOOLS_INPUT_H
#define CERTPICK_TOOLS_INPUT_H

#include <cstdint>
#include <string>
#include <vector>

namespace inspect {

using Octets = std::vector<uint8_t>;

enum class InputKind { CERTIFICATE, REQUEST, FAILURE };

struct Input {
    std::string source;  // the path ("-" for standard input), with "#N" for the N-th PEM block of several
    std::string form;    // "DER" or "PEM \"LABEL\""
    InputKind kind = InputKind::FAILURE;
    Octets der;
    std::string requestText;  // a request in the PEM armour the request exports read
    std::string failure;      // why the input is not one: "no such file", ...
};

// Everything one path holds; a path that cannot be read gives one FAILURE.
std::vector<Input> readInputs(const std::string& path);

// What a content holds, for the path given (exposed for tests).
std::vector<Input> inputsOf(const std::string& path, const std::string& contents);

}  // namespace inspect

#endif
