/*
 * Turns typed settings into the value kinds a TRegistry stores and back. Each read asks the
 * registry first and, on false, puts the caller's default into the output, so the output is set
 * either way and the result tells which case it was. Writes pass on the registry's answer.
 */
#include "platform/RegUty.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

bool regReadInteger(const TRegistry& reg, const std::string& name, int32_t& value, int32_t def) {
    if (reg.ReadInteger(name, value)) return true;
    value = def;
    return false;
}

bool regReadUInteger(const TRegistry& reg, const std::string& name, uint32_t& value, uint32_t def) {
    int32_t v = 0;
    // The default goes through int32_t and back with its bits unchanged: 0xffffffff becomes -1 and
    // returns as 0xffffffff.
    bool found = regReadInteger(reg, name, v, int32_t(def));
    value = uint32_t(v);
    return found;
}

bool regReadBool(const TRegistry& reg, const std::string& name, bool& value, bool def) {
    int32_t v = 0;
    bool found = reg.ReadInteger(name, v);
    value = found ? v != 0 : def;
    return found;
}

bool regReadFloat(const TRegistry& reg, const std::string& name, float& value, float def) {
    std::vector<uint8_t> bytes;
    if (!reg.ReadBinaryData(name, bytes) || bytes.size() != sizeof(double)) {
        value = def;
        return false;
    }
    // The stored double is little-endian, as is every machine this builds for.
    double d;
    std::memcpy(&d, bytes.data(), sizeof d);
    // A number no float can hold is as good as a damaged value.
    if (!(std::fabs(d) <= double(FLT_MAX))) {
        value = def;
        return false;
    }
    value = float(d);
    return true;
}

bool regReadString(const TRegistry& reg, const std::string& name, std::string& value,
                   const std::string& def) {
    if (reg.ReadString(name, value)) return true;
    value = def;
    return false;
}

bool regWriteInteger(TRegistry& reg, const std::string& name, int32_t value) {
    return reg.WriteInteger(name, value);
}

bool regWriteBool(TRegistry& reg, const std::string& name, bool value) {
    return reg.WriteInteger(name, value ? 1 : 0);
}

bool regWriteFloat(TRegistry& reg, const std::string& name, float value) {
    // 1.0f is stored as the bytes 00,00,00,00,00,00,f0,3f.
    double d = value;
    return reg.WriteBinaryData(name, &d, sizeof d);
}

bool regWriteString(TRegistry& reg, const std::string& name, const std::string& value) {
    return reg.WriteString(name, value);
}
