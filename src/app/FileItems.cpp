#include "app/FileItems.h"

#include "app/FastNumbers.h"
#include "app/FileRuns.h"

#include "core/Errors.h"
#include "core/FileValues.h"
#include "core/NumberText.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk {

void ThrowTypeMismatch() {
    throw RuntimeError(ErrorNumber::TypeMismatch, "ReadCalStatusFile", "Type mismatch");
}
void ThrowInputPastEnd() {
    throw RuntimeError(ErrorNumber::InputPastEnd, "ReadCalStatusFile", "Input past end of file");
}
void ThrowInvalidPropertyValue() {
    throw RuntimeError(ErrorNumber::InvalidPropertyValue, "ReadCalStatusFile",
                       "Invalid property value");
}
void ThrowSubscriptOutOfRange() {
    throw RuntimeError::SubscriptOutOfRange("ReadCalStatusFile");
}

// ---- Writing -----------------------------------------------------------------

FileLineWriter::FileLineWriter(std::string& out) : out_(out), length_(out.size()) {}

void FileLineWriter::Grow(std::size_t n) {
    // std::string fills what it adds with zeros. Added 64 KB at a time, the
    // fill stays in the cache until the text is written over it; growing the
    // size by doubling filled up to 32 MB of memory ahead of the writer for
    // nothing. The room (capacity) still grows by doubling, so the text moves
    // rarely.
    constexpr std::size_t kStep = std::size_t(1) << 16;
    const std::size_t wanted = length_ + n + kStep;
    if (wanted > out_.capacity()) out_.reserve(std::max(out_.capacity() * 2, wanted));
    out_.resize(wanted);
}

void FileLineWriter::Finish() {
    if (finished_) return;
    finished_ = true;
    out_.resize(length_);
}

FileLineWriter& FileLineWriter::Text(std::string_view text) {
    char* p = Room(text.size() + 2);
    Separator(p);
    *p++ = '"';
    for (char c : text)
        *p++ = c == '"' ? '\'' : c;
    *p++ = '"';
    length_ = std::size_t(p - out_.data());
    return *this;
}

FileLineWriter& FileLineWriter::Flag(bool value) {
    return Text(value ? "True" : "False");
}

FileLineWriter& FileLineWriter::Int(long long value) {
    char* p = Room(24);
    Separator(p);
    p = std::to_chars(p, p + 22, value).ptr;
    length_ = std::size_t(p - out_.data());
    return *this;
}

FileLineWriter& FileLineWriter::Single(float value) {
    char* p = Room(kMaxNumberChars);
    Separator(p);
    p = WriteGeneralNumber(p, FileSingle(value));
    length_ = std::size_t(p - out_.data());
    return *this;
}

FileLineWriter& FileLineWriter::Double(double value) {
    char* p = Room(kMaxNumberChars);
    Separator(p);
    p = WriteGeneralNumber(p, FileDouble(value), 15);
    length_ = std::size_t(p - out_.data());
    return *this;
}

FileLineWriter& FileLineWriter::EndLine() {
    char* p = Room(2);
    *p++ = '\r';
    *p++ = '\n';
    length_ = std::size_t(p - out_.data());
    lineStarted_ = false;
    return *this;
}

FileLineWriter& FileLineWriter::Lines(std::string_view lines) {
    // Appended rather than copied into spare room, which would first be
    // filled with zeros: these runs are megabytes long.
    out_.resize(length_);
    out_.append(lines);
    length_ = out_.size();
    lineStarted_ = false;
    return *this;
}

// ---- Reading -----------------------------------------------------------------

namespace {
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}
} // namespace

namespace {
// The end of the `count`th line from p on (just past its LF); null when the
// text ends first. The largest files have a million lines, so LFs are
// counted 1 KB at a time (sixteen bytes a step, no bit counts), and only the
// kilobyte holding the line end sought is looked into further.
const char* PastLines(const char* p, const char* end, std::size_t count) {
    if (count == 0) return p;
#if defined(__SSE2__)
    constexpr std::ptrdiff_t kChunk = 1024;
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= kChunk) {
        // Each byte lane counts the LFs it saw (at most 64), down from 0.
        __m128i lanes = _mm_setzero_si128();
        for (std::ptrdiff_t i = 0; i < kChunk; i += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(block, lf));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        const auto found = std::size_t(_mm_cvtsi128_si32(sums)) +
                           std::size_t(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
        if (found >= count) break;
        count -= found;
        p += kChunk;
    }
#endif
    for (; p < end; ++p)
        if (*p == '\n' && --count == 0) return p + 1;
    return nullptr;
}
} // namespace

bool ItemReader::RowCuts(int rows, int linesPerRow, int parts, std::size_t* cuts) {
    if (pendingEmpty_ || AtEnd()) return false;
    const char* const begin = text_.data();
    const char* const end = begin + text_.size();
    const char* p = begin + pos_;
    cuts[0] = pos_;
    for (int i = 1; i <= parts; ++i) {
        const int partRows = FileRunStart(0, rows, i, parts) - FileRunStart(0, rows, i - 1, parts);
        p = PastLines(p, end, std::size_t(partRows) * std::size_t(linesPerRow));
        if (!p) return false;
        cuts[i] = std::size_t(p - begin);
    }
    return true;
}

bool ItemReader::AtEnd() {
    if (pendingEmpty_) return false;
    while (pos_ < text_.size() && (IsBlank(text_[pos_]) || IsLineEnd(text_[pos_])))
        ++pos_;
    return pos_ >= text_.size();
}

std::string_view ItemReader::NextRaw() {
    if (AtEnd()) ThrowInputPastEnd();
    item_ = pos_;
    if (pendingEmpty_) {
        pendingEmpty_ = false;
        return {};
    }
    const std::size_t n = text_.size();
    std::string_view item;
    if (text_[pos_] == '"') {
        std::size_t start = pos_ + 1, end = start;
        while (end < n && text_[end] != '"' && !IsLineEnd(text_[end]))
            ++end;
        item = text_.substr(start, end - start);
        pos_ = end < n && text_[end] == '"' ? end + 1 : end;
        // Anything between the closing quote and the separator is dropped.
        while (pos_ < n && text_[pos_] != ',' && !IsLineEnd(text_[pos_]))
            ++pos_;
    } else {
        std::size_t start = pos_;
        while (pos_ < n && text_[pos_] != ',' && !IsLineEnd(text_[pos_]))
            ++pos_;
        std::size_t end = pos_;
        while (end > start && IsBlank(text_[end - 1]))
            --end;
        item = text_.substr(start, end - start);
    }
    if (pos_ < n && text_[pos_] == ',') {
        ++pos_;
        // A comma with nothing after it on its line is followed by an empty item.
        std::size_t p = pos_;
        while (p < n && IsBlank(text_[p]))
            ++p;
        if (p >= n || IsLineEnd(text_[p])) pendingEmpty_ = true;
    }
    return item;
}

bool ItemReader::FlagOf(std::string_view item) {
    auto equalsNoCase = [&](std::string_view word) {
        if (item.size() != word.size()) return false;
        for (std::size_t i = 0; i < item.size(); ++i) {
            char a = item[i], b = word[i];
            if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
            if (a != b) return false;
        }
        return true;
    };
    if (equalsNoCase("true")) return true;
    if (equalsNoCase("false")) return false;
    return NumberOf(item) != 0;
}

double ItemReader::NumberOf(std::string_view item) {
    auto v = ParseNumberFast(item);
    if (!v) ThrowTypeMismatch();
    return *v;
}

bool ItemReader::Flag() {
    return FlagOf(NextRaw());
}
std::int16_t ItemReader::Int16() {
    return CInt(NumberOf(NextRaw()));
}
std::int32_t ItemReader::Int32() {
    return CLng(NumberOf(NextRaw()));
}
double ItemReader::Double() {
    // Most items of a file are plain numbers: read them in place.
    if (!pendingEmpty_ && !AtEnd()) {
        const char* const begin = text_.data();
        const char* const end = begin + text_.size();
        const char* p = begin + pos_;
        double value = 0;
        if (ParsePlainNumber(p, end, value)) {
            const char* q = p;
            while (q < end && IsBlank(*q))
                ++q;
            if (q == end || IsLineEnd(*q)) {
                pos_ = std::size_t(q - begin);
                return value;
            }
            if (*q == ',') {
                pos_ = std::size_t(q - begin);
                ++pos_;
                std::size_t r = pos_;
                while (r < text_.size() && IsBlank(text_[r]))
                    ++r;
                if (r >= text_.size() || IsLineEnd(text_[r])) pendingEmpty_ = true;
                return value;
            }
        }
    }
    return NumberOf(NextRaw());
}

float ItemReader::Single() {
    // Read as Double reads it: in place when it is a plain number.
    if (!AtEnd()) item_ = pos_;
    double v = Double();
    if (std::fabs(v) > FLT_MAX) throw RuntimeError::Overflow("ReadCalStatusFile");
    return static_cast<float>(v);
}

} // namespace vesk
