// FreshOnCopy<T>: state that a copy of its component does not take. A component copied from a
// template gets a default T (a particle system starts idle, an audio source silent); assigning one
// over another keeps the target's own.
#pragma once

namespace lv::detail {

template <class T> struct FreshOnCopy : T {
    FreshOnCopy() = default;
    FreshOnCopy(const FreshOnCopy&) : T() {}
    FreshOnCopy& operator=(const FreshOnCopy&) { return *this; }
};

} // namespace lv::detail
