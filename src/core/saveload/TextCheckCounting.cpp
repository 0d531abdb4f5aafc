#include "core/saveload/TextCheckCounting.h"

#include "core/WorkCrew.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VESK_X86_COUNTING 1
#include <immintrin.h>
#endif

namespace vesk::textcheck {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// ---- CRC-32 ------------------------------------------------------------------

// libdeflate's CRC-32 folds by carry-less multiplication where the
// processor has it: about three times zlib's speed.
std::uint32_t CrcDeflate(std::uint32_t crc, const unsigned char* bytes, std::size_t n) {
    return libdeflate_crc32(crc, bytes, n);
}

std::uint32_t CrcZlib(std::uint32_t crc, const unsigned char* bytes, std::size_t n) {
    uLong c = crc;
    // zlib takes at most 4 GB a call.
    constexpr std::size_t kCall = std::size_t(1) << 30;
    for (std::size_t at = 0; at < n; at += kCall)
        c = crc32(c, bytes + at, uInt(std::min(kCall, n - at)));
    return std::uint32_t(c);
}

#if defined(VESK_X86_COUNTING)

// ---- Steps -------------------------------------------------------------------

// The 16 bytes at `from` but those whose bits `crs` sets, copied to `out`
// as runs between them (16-byte stores, which `out` has room for past the
// bytes copied); answers the bytes copied.
std::size_t CopyAround(const char* from, unsigned crs, char* out) {
    std::size_t used = 0, run = 0;
    for (; crs != 0; crs &= crs - 1) {
        const std::size_t k = std::size_t(std::countr_zero(crs));
        std::memcpy(out + used, from + run, 16);
        used += k - run;
        run = k + 1;
    }
    std::memcpy(out + used, from + run, 16);
    return used + 16 - run;
}

// Whether a step whose blanks, line ends and bytes after it the masks give
// is one a way takes on its own: no CR alone, no blank before a line end or
// another blank (the plain counting judges those).
template <class Mask> bool OnItsOwn(Mask crs, Mask lfsAfter, Mask blanks, Mask endsOrBlanksAfter) {
    return (crs & ~lfsAfter) == 0 && (blanks & endsOrBlanksAfter) == 0;
}

// Sixteen bytes a step: most hold content and a CR LF or two, whose CRs are
// left out by copying the runs between them. The copies read up to 16 bytes
// past a step, inside the text.
std::size_t Steps16(std::string_view text, std::size_t& at, std::size_t end, char* out,
                    std::size_t steps) {
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t');
    const auto mask = [](__m128i bytes) { return unsigned(_mm_movemask_epi8(bytes)); };
    const char* const t = text.data();
    std::size_t used = 0;
    for (; steps > 0 && at + 16 <= end && at + 32 <= text.size(); --steps, at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + at + 1));
        const __m128i lfNext = _mm_cmpeq_epi8(next, lf);
        const unsigned crs = mask(_mm_cmpeq_epi8(v, cr));
        const unsigned blanks =
            mask(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab)));
        const unsigned after =
            blanks == 0 ? 0
                        : mask(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(next, cr), lfNext),
                                            _mm_or_si128(_mm_cmpeq_epi8(next, space),
                                                         _mm_cmpeq_epi8(next, tab))));
        if (!OnItsOwn(crs, mask(lfNext), blanks, after)) break;
        used += CopyAround(t + at, crs, out + used);
    }
    return used;
}

// Sixty-four bytes a step, as above: the bytes kept are packed by one
// instruction (VPCOMPRESSB) wherever the CRs stand.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) std::size_t
Steps64(std::string_view text, std::size_t& at, std::size_t end, char* out, std::size_t steps) {
    const __m512i cr = _mm512_set1_epi8('\r'), lf = _mm512_set1_epi8('\n');
    const __m512i space = _mm512_set1_epi8(' '), tab = _mm512_set1_epi8('\t');
    const char* const t = text.data();
    std::size_t used = 0;
    for (; steps > 0 && at + 64 <= end && at + 65 <= text.size(); --steps, at += 64) {
        const __m512i v = _mm512_loadu_si512(t + at);
        const __m512i next = _mm512_loadu_si512(t + at + 1);
        const __mmask64 crs = _mm512_cmpeq_epi8_mask(v, cr);
        const __mmask64 lfsAfter = _mm512_cmpeq_epi8_mask(next, lf);
        const __mmask64 blanks = _mm512_cmpeq_epi8_mask(v, space) | _mm512_cmpeq_epi8_mask(v, tab);
        const __mmask64 after = blanks == 0 ? 0
                                            : _mm512_cmpeq_epi8_mask(next, cr) | lfsAfter |
                                                  _mm512_cmpeq_epi8_mask(next, space) |
                                                  _mm512_cmpeq_epi8_mask(next, tab);
        if (!OnItsOwn(crs, lfsAfter, blanks, after)) break;
        _mm512_storeu_si512(out + used, _mm512_maskz_compress_epi8(~crs, v));
        used += 64 - std::size_t(std::popcount(crs));
    }
    return used;
}

#endif // VESK_X86_COUNTING

// ---- Counting ----------------------------------------------------------------

// The bytes of [begin, end) of a text as the check counts them, fed to the
// CRC in runs of a buffer's length: a CR before an LF dropped, a CR alone
// made an LF, blanks before a line end dropped. Where a byte goes depends
// only on the text around it, so a text may be counted in pieces cut
// anywhere and the pieces' CRCs joined.
class Counter {
public:
    Counter(std::string_view text, const Way& way) : text_(text), way_(way) {}

    void Count(std::size_t begin, std::size_t end) {
        std::size_t p = begin;
        if (!way_.steps) {
            for (; p < end; ++p)
                Byte(p);
            return;
        }
        const std::size_t step = way_.stepBytes;
        while (p < end) {
            if (used_ + 2 * step > kRun) Flush();
            const std::size_t room = (kRun - used_) / step - 1;
            const std::size_t from = p;
            used_ += way_.steps(text_, p, end, out_ + used_, room);
            if (p >= end) break;
            if ((p - from) / step == room) continue; // the buffer is full
            // A step the way leaves (or the last bytes): the plain counting.
            for (const std::size_t stop = std::min(end, p + step); p < stop; ++p)
                Byte(p);
        }
    }

    // The CRC and the number of the bytes counted.
    std::uint32_t Crc() {
        Flush();
        return crc_;
    }
    std::uint64_t Length() const { return length_ + used_; }

private:
    static constexpr std::size_t kRun = 64 * 1024;
    static constexpr std::size_t kLongestStep = 64;

    void Byte(std::size_t i) {
        const char c = text_[i];
        if (c == '\r') {
            if (i + 1 < text_.size() && text_[i + 1] == '\n') return;
            Put('\n');
        } else if (IsBlank(c)) {
            if (i >= blanksEnd_) {
                blanksEnd_ = i;
                while (blanksEnd_ < text_.size() && IsBlank(text_[blanksEnd_]))
                    ++blanksEnd_;
                blanksEndLine_ = blanksEnd_ == text_.size() || IsLineEnd(text_[blanksEnd_]);
            }
            if (!blanksEndLine_) Put(c);
        } else {
            Put(c);
        }
    }
    void Put(char c) {
        if (used_ == kRun) Flush();
        out_[used_++] = c;
    }
    void Flush() {
        crc_ = way_.crc(crc_, reinterpret_cast<const unsigned char*>(out_), used_);
        length_ += used_;
        used_ = 0;
    }

    std::string_view text_;
    const Way& way_;
    std::uint32_t crc_ = 0;
    std::uint64_t length_ = 0;
    std::size_t blanksEnd_ = 0; // the end of the last run of blanks looked at
    bool blanksEndLine_ = false;
    std::size_t used_ = 0;
    // A step's stores may reach a step past the bytes counted.
    char out_[kRun + kLongestStep];
};

constexpr std::size_t kPieceBytes = std::size_t(1) << 20;

} // namespace

const std::vector<Way>& Ways() {
    static const std::vector<Way> ways = [] {
        std::vector<Way> w;
#if defined(VESK_X86_COUNTING)
        // Ways() may be called before the processor's features are read
        // (from another static's constructor).
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2"))
            w.push_back({"64-byte steps", CrcDeflate, Steps64, 64});
        w.push_back({"16-byte steps", CrcDeflate, Steps16, 16});
#endif
        w.push_back({"byte by byte", CrcZlib, nullptr, 1});
        return w;
    }();
    return ways;
}

std::size_t CoveredEnd(std::string_view text) {
    const std::size_t last = text.find_last_not_of(" \t\r\n\x1A");
    return last == std::string_view::npos ? 0 : last + 1;
}

Count CountText(std::string_view text, std::size_t start, std::size_t hole, std::size_t holeEnd,
                WorkCrew* crew, const Way& way) {
    const std::size_t end = std::max(CoveredEnd(text), start);
    hole = std::clamp(hole, start, end);
    holeEnd = std::clamp(holeEnd, hole, end);
    struct Piece {
        std::size_t begin, end;
        Count count;
    };
    std::vector<Piece> pieces;
    for (const auto& [from, to] : {std::pair{start, hole}, std::pair{holeEnd, end}})
        for (std::size_t p = from; p < to; p += kPieceBytes)
            pieces.push_back({p, std::min(to, p + kPieceBytes), {}});
    auto count = [&](int i) {
        Piece& piece = pieces[std::size_t(i)];
        // On the heap: a crew thread's stack is not counted on for 64 KB.
        auto counter = std::make_unique<Counter>(text, way);
        counter->Count(piece.begin, piece.end);
        piece.count = {counter->Length(), counter->Crc()};
    };
    if (crew && pieces.size() > 1)
        crew->Run(int(pieces.size()), count);
    else
        for (std::size_t i = 0; i < pieces.size(); ++i)
            count(int(i));
    Count all;
    for (const Piece& piece : pieces) {
        all.crc =
            std::uint32_t(crc32_combine(all.crc, piece.count.crc, z_off_t(piece.count.length)));
        all.length += piece.count.length;
    }
    return all;
}

} // namespace vesk::textcheck
