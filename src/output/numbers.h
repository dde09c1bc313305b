// Numbers as text without the C library's formatter: an int as "%d" (and "%x", "%X") and a
// float with 0 to 6 decimals as "%.Nf" give them, byte for byte: the exact binary value
// rounded half to even, a minus sign on every negative value (negative zero and values that
// round to zero among them). NaN and the infinities keep the platform printf's own text.
// Nothing here allocates or reads the locale, so the listing and dump lines can use it on
// every entity.
#pragma once

#include <cstddef>

#include "../../sdk/types.h"

// Room for any text these give: the largest float has 39 digits before the point.
constexpr int kNumberTextSize = 64;

// Each writes the text and its terminator into szOut (kNumberTextSize characters) and gives
// its length.
int IntText(char *szOut, int iValue);
int HexText(char *szOut, unsigned int iValue, bool bUpper);
int FixedText(char *szOut, float flValue, int iDecimals);

// A text built piece by piece into a buffer, as snprintf would: what does not fit is dropped,
// the buffer always ends in a terminator, and Length() is what the whole text takes.
class TextWriter {
public:
    TextWriter(char *szBuffer, size_t iSize) : szBuffer_(szBuffer), iSize_(iSize) { szBuffer_[0] = '\0'; }
    TextWriter &Text(const char *sz);
    TextWriter &Int(int iValue);
    TextWriter &Hex(unsigned int iValue, bool bUpper = false);
    TextWriter &Fixed(float flValue, int iDecimals);
    // "x, y, z", each with the decimals given.
    TextWriter &Components(const Vector &vec, int iDecimals);
    size_t Length() const { return iLength_; }
    const char *Buffer() const { return szBuffer_; }

private:
    void Put(const char *p, size_t n);
    char *szBuffer_;
    size_t iSize_;
    size_t iLength_ = 0;
};
