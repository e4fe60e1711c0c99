// Little-endian field access for on-disk and clipboard records.
//
// Records are read and written field by field so that nothing depends on the
// host's alignment or on the size a record had when it held 32-bit pointers.
// ByteReader never reads past its end: every read reports failure instead, so
// a reader of a hostile file checks one flag rather than every offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

inline uint16_t getLE16(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline uint32_t getLE32(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
inline uint64_t getLE64(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return uint64_t(getLE32(b)) | (uint64_t(getLE32(b + 4)) << 32);
}
inline uint16_t getBE16(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}
inline uint32_t getBE32(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}
inline void putLE16(void* p, uint16_t v) {
    auto* b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
}
inline void putLE32(void* p, uint32_t v) {
    auto* b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v >> 16);
    b[3] = uint8_t(v >> 24);
}
inline void putLE64(void* p, uint64_t v) {
    putLE32(p, uint32_t(v));
    putLE32(static_cast<uint8_t*>(p) + 4, uint32_t(v >> 32));
}
inline void putBE16(void* p, uint16_t v) {
    auto* b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v >> 8);
    b[1] = uint8_t(v);
}
inline void putBE32(void* p, uint32_t v) {
    auto* b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v >> 24);
    b[1] = uint8_t(v >> 16);
    b[2] = uint8_t(v >> 8);
    b[3] = uint8_t(v);
}

// A bounds-checked cursor over a byte range. After the first failed read
// ok() stays false and every further read yields zeros.
class ByteReader {
public:
    ByteReader(const void* data, size_t size) : m_p(static_cast<const uint8_t*>(data)), m_size(size) {}

    bool ok() const { return m_ok; }
    size_t pos() const { return m_pos; }
    size_t size() const { return m_size; }
    size_t remaining() const { return m_size - m_pos; }
    const uint8_t* cursor() const { return m_p + m_pos; }

    bool has(size_t n) const { return m_ok && n <= m_size - m_pos; }
    bool skip(size_t n) {
        if (!has(n)) return fail();
        m_pos += n;
        return true;
    }
    bool seek(size_t pos) {
        if (!m_ok || pos > m_size) return fail();
        m_pos = pos;
        return true;
    }
    bool bytes(void* out, size_t n) {
        if (!has(n)) {
            if (n) std::memset(out, 0, n);
            return fail();
        }
        if (n) std::memcpy(out, m_p + m_pos, n);
        m_pos += n;
        return true;
    }
    uint8_t u8() { return has(1) ? m_p[m_pos++] : (fail(), 0); }
    int8_t s8() { return static_cast<int8_t>(u8()); }
    uint16_t u16() { return take<uint16_t>(2, getLE16); }
    int16_t s16() { return static_cast<int16_t>(u16()); }
    uint32_t u32() { return take<uint32_t>(4, getLE32); }
    int32_t s32() { return static_cast<int32_t>(u32()); }
    uint64_t u64() { return take<uint64_t>(8, getLE64); }
    uint16_t u16be() { return take<uint16_t>(2, getBE16); }
    uint32_t u32be() { return take<uint32_t>(4, getBE32); }
    float f32() {
        uint32_t v = u32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    double f64() {
        uint64_t v = u64();
        double d;
        std::memcpy(&d, &v, 8);
        return d;
    }

private:
    template <class T, class F> T take(size_t n, F get) {
        if (!has(n)) {
            fail();
            return 0;
        }
        T v = static_cast<T>(get(m_p + m_pos));
        m_pos += n;
        return v;
    }
    bool fail() {
        m_ok = false;
        return false;
    }

    const uint8_t* m_p;
    size_t m_size;
    size_t m_pos = 0;
    bool m_ok = true;
};

// Appends little-endian fields to a growable byte vector.
class ByteWriter {
public:
    std::vector<uint8_t>& data() { return m_buf; }
    const std::vector<uint8_t>& data() const { return m_buf; }
    size_t size() const { return m_buf.size(); }

    void u8(uint8_t v) { m_buf.push_back(v); }
    void s8(int8_t v) { u8(static_cast<uint8_t>(v)); }
    void u16(uint16_t v) { put<2>(putLE16, v); }
    void s16(int16_t v) { u16(static_cast<uint16_t>(v)); }
    void u32(uint32_t v) { put<4>(putLE32, v); }
    void s32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void u64(uint64_t v) { put<8>(putLE64, v); }
    void u16be(uint16_t v) { put<2>(putBE16, v); }
    void u32be(uint32_t v) { put<4>(putBE32, v); }
    void f32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    }
    void f64(double d) {
        uint64_t v;
        std::memcpy(&v, &d, 8);
        u64(v);
    }
    void bytes(const void* p, size_t n) {
        // Grown then copied: GCC 12's range insert into an empty vector
        // trips a false -Wstringop-overflow in optimised builds.
        if (!n) return;
        const size_t at = m_buf.size();
        m_buf.resize(at + n);
        std::memcpy(m_buf.data() + at, p, n);
    }
    void zeros(size_t n) { m_buf.insert(m_buf.end(), n, 0); }
    void str(const std::string& s) { bytes(s.data(), s.size()); }
    // Overwrites a 32-bit field written earlier (a size filled in afterwards).
    void patch32(size_t at, uint32_t v) { putLE32(m_buf.data() + at, v); }

private:
    // Encodes into a local array and appends it (appending through a pointer
    // into freshly resized storage trips GCC's overflow analysis).
    template <size_t N, class F, class V> void put(F encode, V v) {
        uint8_t b[N];
        encode(b, v);
        m_buf.insert(m_buf.end(), b, b + N);
    }
    std::vector<uint8_t> m_buf;
};
