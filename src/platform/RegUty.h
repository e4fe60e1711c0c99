// Typed settings values over an open registry key: every read takes a
// default, every write is guarded.
//
// A read answers whether the value was there. A value that is missing, or
// stored with another kind (a string where a number belongs, a binary value
// that is not 8 bytes where a float belongs), gives the default: a damaged
// settings file must not keep the program from starting, and the next save
// writes the value again with its right kind.
//
// Kinds: integers and Booleans are 32-bit words (a Boolean reads true for any
// value but 0 and is written as 0 or 1), strings are strings, floats are
// 8-byte binary values holding a double (the program keeps a float and widens
// it for writing).
#pragma once

#include <cstdint>
#include <string>

#include "platform/Registry.h"

bool regReadInteger(const TRegistry& reg, const std::string& name, int32_t& value, int32_t def);
bool regReadUInteger(const TRegistry& reg, const std::string& name, uint32_t& value, uint32_t def);
// The same read for a 32-bit variable of another integer type; the answer is dropped.
template <class T> void regLoadInteger(const TRegistry& reg, const std::string& name, T& value, T def) {
    static_assert(sizeof(T) == 4);
    int32_t v = 0;
    regReadInteger(reg, name, v, int32_t(def));
    value = T(v);
}
bool regReadBool(const TRegistry& reg, const std::string& name, bool& value, bool def);
bool regReadFloat(const TRegistry& reg, const std::string& name, float& value, float def);
bool regReadString(const TRegistry& reg, const std::string& name, std::string& value, const std::string& def);

bool regWriteInteger(TRegistry& reg, const std::string& name, int32_t value);
inline void regSaveInteger(TRegistry& reg, const std::string& name, int32_t value) {
    regWriteInteger(reg, name, value);
}
bool regWriteBool(TRegistry& reg, const std::string& name, bool value);
bool regWriteFloat(TRegistry& reg, const std::string& name, float value);
bool regWriteString(TRegistry& reg, const std::string& name, const std::string& value);
