// The digits are worked out exactly: a float times 10^N (N at most 6) needs at most 44 bits of
// mantissa, so the product is exact in a double; rounding that to a whole number, half to even,
// is what printf does with the exact value. Products beyond 64 bits (floats above about 1.8e19
// with no decimals) are whole numbers already, written out by a small base-10^9 multiplication.
#include "numbers.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr double kScales[] = {1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0, 1000000.0};
constexpr int kMaxDecimals = 6;

// The decimal digits of u into the end of a buffer; gives the first digit. Below 2^32 in 32
// bits: a 32-bit build divides 64-bit numbers by a call into its runtime.
char *DigitsBefore(char *pEnd, uint64_t u) {
    if (u <= 0xFFFFFFFFu) {
        uint32_t v = static_cast<uint32_t>(u);
        do {
            *--pEnd = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        return pEnd;
    }
    do {
        *--pEnd = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    return pEnd;
}

// The digits of a whole number d of 2^64 or more, which a double holds as m * 2^e exactly.
char *BigDigitsBefore(char *pEnd, double d) {
    int iExponent = 0;
    const double flMantissa = std::frexp(d, &iExponent);
    uint64_t m = static_cast<uint64_t>(std::ldexp(flMantissa, 53));
    int iShift = iExponent - 53;
    // Limbs of nine decimal digits, lowest first; a float's largest products need five.
    constexpr uint32_t kLimbBase = 1000000000u;
    uint32_t rgLimbs[40];
    int iLimbs = 0;
    while (m != 0) {
        rgLimbs[iLimbs++] = static_cast<uint32_t>(m % kLimbBase);
        m /= kLimbBase;
    }
    while (iShift > 0) {
        const int iStep = iShift < 29 ? iShift : 29;
        uint64_t iCarry = 0;
        for (int i = 0; i < iLimbs; ++i) {
            const uint64_t v = (static_cast<uint64_t>(rgLimbs[i]) << iStep) + iCarry;
            rgLimbs[i] = static_cast<uint32_t>(v % kLimbBase);
            iCarry = v / kLimbBase;
        }
        while (iCarry != 0 && iLimbs < 40) {
            rgLimbs[iLimbs++] = static_cast<uint32_t>(iCarry % kLimbBase);
            iCarry /= kLimbBase;
        }
        iShift -= iStep;
    }
    for (int i = 0; i < iLimbs; ++i) {
        uint32_t v = rgLimbs[i];
        const bool bTop = i == iLimbs - 1;
        for (int k = 0; k < 9 && (!bTop || v != 0 || k == 0); ++k) {
            *--pEnd = static_cast<char>('0' + v % 10);
            v /= 10;
        }
    }
    return pEnd;
}

int CopyOut(char *szOut, const char *p, const char *pEnd) {
    const int iLength = static_cast<int>(pEnd - p);
    std::memcpy(szOut, p, static_cast<size_t>(iLength));
    szOut[iLength] = '\0';
    return iLength;
}

}  // namespace

int IntText(char *szOut, int iValue) {
    char rgDigits[16];
    char *pEnd = rgDigits + sizeof(rgDigits);
    const uint32_t u = iValue < 0 ? 0u - static_cast<uint32_t>(iValue) : static_cast<uint32_t>(iValue);
    char *p = DigitsBefore(pEnd, u);
    if (iValue < 0) *--p = '-';
    return CopyOut(szOut, p, pEnd);
}

int HexText(char *szOut, unsigned int iValue, bool bUpper) {
    const char *szDigits = bUpper ? "0123456789ABCDEF" : "0123456789abcdef";
    char rgDigits[16];
    char *pEnd = rgDigits + sizeof(rgDigits);
    char *p = pEnd;
    do {
        *--p = szDigits[iValue & 0xFu];
        iValue >>= 4;
    } while (iValue != 0);
    return CopyOut(szOut, p, pEnd);
}

int FixedText(char *szOut, float flValue, int iDecimals) {
    if (iDecimals < 0) iDecimals = 0;
    if (iDecimals > kMaxDecimals) iDecimals = kMaxDecimals;
    if (!std::isfinite(flValue)) {
        // printf's own text, which differs between C libraries ("nan", "-nan", "1.#QNAN0"...).
        char szFormat[8] = "%.0f";
        szFormat[2] = static_cast<char>('0' + iDecimals);
        return std::snprintf(szOut, kNumberTextSize, szFormat, static_cast<double>(flValue));
    }
    const double d = std::fabs(static_cast<double>(flValue)) * kScales[iDecimals];
    char rgDigits[kNumberTextSize];
    char *pEnd = rgDigits + sizeof(rgDigits);
    char *p;
    if (d < 2147483648.0) {
        uint32_t u = static_cast<uint32_t>(static_cast<int32_t>(d));
        const double flRest = d - static_cast<double>(static_cast<int32_t>(u));
        if (flRest > 0.5 || (flRest == 0.5 && (u & 1u) != 0)) ++u;
        p = DigitsBefore(pEnd, u);
    } else if (d < 18446744073709551616.0) {
        uint64_t u = static_cast<uint64_t>(d);
        const double flRest = d - static_cast<double>(u);
        if (flRest > 0.5 || (flRest == 0.5 && (u & 1u) != 0)) ++u;
        p = DigitsBefore(pEnd, u);
    } else {
        p = BigDigitsBefore(pEnd, d);
    }
    // At least one digit before the point: pad with zeros, then move the decimals up by one.
    while (pEnd - p < iDecimals + 1) *--p = '0';
    if (iDecimals > 0) {
        char *pPoint = pEnd - iDecimals;
        std::memmove(p - 1, p, static_cast<size_t>(pPoint - p));
        --p;
        pPoint[-1] = '.';
    }
    if (std::signbit(flValue)) *--p = '-';
    return CopyOut(szOut, p, pEnd);
}

void TextWriter::Put(const char *p, size_t n) {
    if (iLength_ + 1 < iSize_) {
        const size_t iRoom = iSize_ - 1 - iLength_;
        const size_t iTaken = n < iRoom ? n : iRoom;
        std::memcpy(szBuffer_ + iLength_, p, iTaken);
        szBuffer_[iLength_ + iTaken] = '\0';
    }
    iLength_ += n;
}

TextWriter &TextWriter::Text(const char *sz) {
    Put(sz, std::strlen(sz));
    return *this;
}

TextWriter &TextWriter::Int(int iValue) {
    char szText[kNumberTextSize];
    Put(szText, static_cast<size_t>(IntText(szText, iValue)));
    return *this;
}

TextWriter &TextWriter::Hex(unsigned int iValue, bool bUpper) {
    char szText[kNumberTextSize];
    Put(szText, static_cast<size_t>(HexText(szText, iValue, bUpper)));
    return *this;
}

TextWriter &TextWriter::Fixed(float flValue, int iDecimals) {
    char szText[kNumberTextSize];
    const int iLength = FixedText(szText, flValue, iDecimals);
    if (iLength > 0) Put(szText, static_cast<size_t>(iLength));
    return *this;
}

TextWriter &TextWriter::Components(const Vector &vec, int iDecimals) {
    return Fixed(vec.x, iDecimals).Text(", ").Fixed(vec.y, iDecimals).Text(", ").Fixed(vec.z, iDecimals);
}
