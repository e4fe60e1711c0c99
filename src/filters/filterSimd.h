// Which vector forms the filter rows may take. Every form gives the same
// bytes as the plain one; a limit lets tests hold each form to it.
#pragma once

enum class EFilterSimd : int { Plain = 0, Avx2 = 1, Avx512 = 2 };

// The best form this processor runs, at most the current limit.
EFilterSimd filterSimdLevel();

// While alive, no form above limit is taken; the previous limit comes back
// afterwards.
class CFilterSimdLimit {
public:
    explicit CFilterSimdLimit(EFilterSimd limit);
    ~CFilterSimdLimit();
    CFilterSimdLimit(const CFilterSimdLimit&) = delete;
    CFilterSimdLimit& operator=(const CFilterSimdLimit&) = delete;

private:
    int FPrev;
};
