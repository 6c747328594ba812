// libFuzzer target for the inspector's reading of a file's text: the input
// is a file's whole contents, split into PEM blocks (BEGIN and END lines,
// armour headers, blanks, carriage returns, lines of any length) or taken
// as one DER input, each block's Base64 decoded and the result classified
// (inputsOf). Every input found then goes through inspectInput as --json
// writes it, so that whatever the armour yields is read to the end. The
// other targets hand the inspector well-formed armour; this one mutates the
// text itself, with the PEM dictionary fuzz_pem_input.dict.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace inspect;
    const std::string contents(reinterpret_cast<const char*>(data), size);
    const std::vector<Input> inputs = inputsOf("input", contents);
    Mode mode;
    mode.json = true;
    Options options;
    options.at = "300101000000";
    AuditTally tally;
    // A few inputs read whole are enough: the splitting above is what this
    // target is for.
    for (size_t i = 0; i < inputs.size() && i < 4; ++i) inspectInput(inputs[i], mode, options, &tally);
    return 0;
}
