// Copy captions: "name - コピー", then "name - コピー(2)", "(3)" ... filling
// gaps, always counted on the name of the original layer.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "document/LayerMngr.h"

namespace {

// One compiled pattern. Titles are UTF-8; a title that is not valid UTF-8
// (a damaged file) still matches byte for byte.
class CRegex {
public:
    explicit CRegex(const std::string& pattern) {
        int err = 0;
        PCRE2_SIZE off = 0;
        const auto* p = reinterpret_cast<PCRE2_SPTR>(pattern.data());
        m_code = pcre2_compile(p, pattern.size(), PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &err, &off, nullptr);
        // A pattern built from an invalid UTF-8 name cannot be compiled in
        // UTF mode; bytes are then matched as they are.
        if (!m_code) m_code = pcre2_compile(p, pattern.size(), 0, &err, &off, nullptr);
        if (m_code) m_data = pcre2_match_data_create_from_pattern(m_code, nullptr);
    }
    ~CRegex() {
        if (m_data) pcre2_match_data_free(m_data);
        if (m_code) pcre2_code_free(m_code);
    }
    CRegex(const CRegex&) = delete;
    CRegex& operator=(const CRegex&) = delete;

    bool match(const std::string& s) {
        if (!m_code || !m_data) return false;
        return pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), 0, 0, m_data, nullptr) >
               0;
    }
    // The named group of the last successful match; nullopt when it took no part.
    std::optional<std::string> group(const std::string& subject, const char* name) const {
        const int n = pcre2_substring_number_from_name(m_code, reinterpret_cast<PCRE2_SPTR>(name));
        if (n < 0) return std::nullopt;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(m_data);
        const PCRE2_SIZE b = ov[2 * n], e = ov[2 * n + 1];
        if (b == PCRE2_UNSET || e < b || e > subject.size()) return std::nullopt;
        return subject.substr(b, e - b);
    }

private:
    pcre2_code* m_code = nullptr;
    pcre2_match_data* m_data = nullptr;
};

// Every character of s stands for itself in a pattern. A backslash before
// an ASCII character that is neither a letter nor a digit always means the
// character itself; letters, digits and the bytes of multi-byte characters
// have no meaning of their own.
std::string quoteLiteral(const std::string& s) {
    std::string out;
    out.reserve(s.size() * 2);
    for (const char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool plain =
            c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!plain) out += '\\';
        out += ch;
    }
    return out;
}

// The bytes of the first character of a UTF-8 string.
size_t firstCharLength(const std::string& s) {
    if (s.empty()) return 0;
    const unsigned char c = static_cast<unsigned char>(s[0]);
    size_t n = 1;
    if (c >= 0xF0)
        n = 4;
    else if (c >= 0xE0)
        n = 3;
    else if (c >= 0xC0)
        n = 2;
    return std::min(n, s.size());
}

// A copy number as written in a caption; nullopt when it is too large to be
// one the walk below could ever reach.
std::optional<int32_t> parseCopyNumber(const std::string& digits) {
    int64_t v = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
        if (v > std::numeric_limits<int32_t>::max()) return std::nullopt;
    }
    return int32_t(v);
}

} // namespace

void CLayerMngr::GetCopyCaption(int32_t i, std::string& caption) const {
    const std::string copyWord = kLayerCopyCaptionText;
    const std::string copyTail = " - " + copyWord;
    caption.clear();
    const int32_t n = Count();
    std::string base;
    if (n > 0) {
        const std::string& title = FItems[size_t(clampInt(i, 0, n - 1))]->title;
        base = title;
        // The copy of a copy counts on the original's name.
        CRegex plainCopy("(?<layer>.*)( - " + copyWord + ")$");
        CRegex numberedCopy("(?<layer>.*)( - " + copyWord + ")(\\((?<value>[1-9]\\d*)\\))$");
        if (plainCopy.match(title)) {
            if (auto g = plainCopy.group(title, "layer")) base = *g;
        } else if (numberedCopy.match(title)) {
            if (auto g = numberedCopy.group(title, "layer")) base = *g;
        }
    }

    const std::string quoted = quoteLiteral(base);
    CRegex p1(quoted + quoteLiteral(copyTail) + "$");
    CRegex p2(quoted + quoteLiteral(copyTail) + "\\((?<value>[1-9]\\d*)\\)$");
    const size_t firstLen = firstCharLength(base);

    std::vector<int32_t> taken;
    bool plainTaken = false;
    for (const auto& l : FItems) {
        const std::string& s = l->title;
        if (s.size() < base.size()) continue;
        if (firstLen > 0 && s.compare(0, firstLen, base, 0, firstLen) != 0) continue;
        if (!plainTaken && p1.match(s)) {
            taken.push_back(1);
            plainTaken = true;
        }
        if (p2.match(s)) {
            if (auto g = p2.group(s, "value"))
                if (auto v = parseCopyNumber(*g)) taken.push_back(*v);
        }
    }

    const int32_t k = smallestUnused(std::move(taken));
    caption = base + copyTail;
    if (k != 1) {
        caption += '(';
        caption += std::to_string(k);
        caption += ')';
    }
}
