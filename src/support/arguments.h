// The exports' test of their pointer arguments. Callers in other languages
// pass a null easily; every pointer an export reads or writes through, and
// for which null has no meaning of its own, is tested with this before
// anything is read or written, and the export then reports 5. A buffer
// paired with a length of 0 is never touched, so its caller tests it only
// when the length names octets.
#ifndef CERTPICK_SUPPORT_ARGUMENTS_H
#define CERTPICK_SUPPORT_ARGUMENTS_H

namespace certpick {

// True when any of the pointers is null.
template <typename... Pointers>
constexpr bool anyNull(const Pointers*... pointers) {
    return ((pointers == nullptr) || ...);
}

}  // namespace certpick

#endif
