/*
 * Decodes one point's receiver records from the instrument link into raw S-parameter ratios or
 * bare receiver values. Every public reader calls ReadRecord once per direction, which fills a
 * Record with a0, a3, b0, b3 from four raw sample blocks at low frequency or from eight four-byte
 * words otherwise. If data come short it answers false and the reader writes none of its outputs.
 * The ratios go through the flavour-aware ReadDiv. On the desktop flavour a receiver over its
 * limit calls OverloadIndication, and all readers share status panel 3 and Timer2 for it. The
 * two-direction readers read the forward record before the reverse one.
 */
#include "measure/PointReaders.h"

#include "core/Complex.h"
#include "core/NumericFlavour.h"
#include "instrument/Receivers.h"
#include "instrument/UsbLink.h"
#include "measure/MeasureState.h"
#include "session/Session.h"

#include <cmath>
#include <string>

namespace vesk {

namespace {

constexpr int kReadStatusCal = 3;
constexpr std::int32_t kWordBytes = 4;
constexpr std::size_t kBlockBytes = 128;
// Receiver limits: magnitude for the one-direction readers, |re| + |im| for
// the two-direction reader.
constexpr double kMagnitudeLimit = 4.99;
constexpr double kSumLimit = 4.5;

struct ReadCx {
    double re = 0, im = 0;
};

// One direction's receivers in record order.
struct Record {
    ReadCx a0, a3, b0, b3;
};

// Reads and decodes one direction's record. A record (or a raw block) that
// came short is not decoded.
bool ReadRecord(Session& session, std::int32_t bandwidthIndex, bool lowFreq, Record& r) {
    // The pointers follow record order, so both decoding branches fill the receivers in the
    // sequence they arrive.
    ReadCx* rx[4] = {&r.a0, &r.a3, &r.b0, &r.b3};
    if (lowFreq) {
        for (ReadCx* c : rx) {
            const std::string block = ReadRawBlock(session);
            // A short block ends the record at once; receivers decoded from earlier blocks stay in
            // r, but every caller drops r when this answers false.
            if (block.size() < kBlockBytes) return false;
            ProcessRawSamples(session.receiverFilter.FIRCoeffs, block, bandwidthIndex, 1, c->re,
                              c->im);
        }
        return true;
    }
    // The eight words one read each, as they always were, into one buffer;
    // decoded once all have come.
    constexpr std::int32_t kWords = 8;
    unsigned char words[kWords * kWordBytes];
    if (ReadUSBWords(session, reinterpret_cast<char*>(words), kWords, kWordBytes) < kWords)
        return false;
    const std::int32_t samples = BandwidthOf(bandwidthIndex).samples;
    // Each receiver takes 8 bytes, the real word at offset 8k and the imaginary word at 8k + 4;
    // for example b0 (k = 2) reads bytes 16 to 19, then 20 to 23.
    for (int k = 0; k < 4; ++k) {
        rx[k]->re = ReceiverReading(ReceiverWord(words + 8 * k), 1, samples);
        rx[k]->im = ReceiverReading(ReceiverWord(words + 8 * k + 4), 1, samples);
    }
    return true;
}

bool ReadOnDesktop(const Session& session) {
    return session.measure.Flavour == NumericFlavour::Desktop;
}

// Only division takes the session's numeric flavour, so ReadDiv can give different results per
// flavour while ReadMul and ReadSub do not.
ReadCx ReadDiv(const Session& s, ReadCx a, ReadCx b) {
    ReadCx r;
    CDiv(a.re, a.im, b.re, b.im, r.re, r.im, s.measure.Flavour);
    return r;
}
ReadCx ReadMul(ReadCx a, ReadCx b) {
    ReadCx r;
    CMul(a.re, a.im, b.re, b.im, r.re, r.im);
    return r;
}
ReadCx ReadSub(ReadCx a, ReadCx b) {
    return {a.re - b.re, a.im - b.im};
}

// Shows the text at once; beeps only when the overload timer is not already
// running, so an overload on every point beeps once per timer period.
void OverloadIndication(Session& session, const std::string& text) {
    Host& host = session.host;
    host.SetStatusPanel(kReadStatusCal, text);
    // The timer is tested before it is enabled, so the first overload beeps and later ones stay
    // silent while Timer2 runs.
    if (!host.TimerEnabled(TimerId::Timer2)) host.Beep();
    host.SetTimerEnabled(TimerId::Timer2, true);
}

} // namespace

bool ReadPointForward(Session& session, double& s11Re, double& s11Im, double& s21Re, double& s21Im,
                      std::int32_t bandwidthIndex, std::int32_t lowFreq) {
    Record r;
    if (!ReadRecord(session, bandwidthIndex, lowFreq != 0, r)) return false;
    const ReadCx s11 = ReadDiv(session, r.b0, r.a0);
    const ReadCx s21 = ReadDiv(session, r.b3, r.a0);
    s11Re = s11.re;
    s11Im = s11.im;
    s21Re = s21.re;
    s21Im = s21.im;
    // Only the desktop flavour checks for overload, and it tests the bare b3 receiver, not the S21
    // ratio.
    if (ReadOnDesktop(session) &&
        std::sqrt(r.b3.re * r.b3.re + r.b3.im * r.b3.im) > kMagnitudeLimit)
        OverloadIndication(session, "Port 2 Overload!");
    return true;
}

bool ReadPointReverse(Session& session, double& s22Re, double& s22Im, double& s12Re, double& s12Im,
                      std::int32_t bandwidthIndex, std::int32_t lowFreq) {
    Record r;
    if (!ReadRecord(session, bandwidthIndex, lowFreq != 0, r)) return false;
    const ReadCx s22 = ReadDiv(session, r.b3, r.a3);
    const ReadCx s12 = ReadDiv(session, r.b0, r.a3);
    s22Re = s22.re;
    s22Im = s22.im;
    s12Re = s12.re;
    s12Im = s12.im;
    if (ReadOnDesktop(session) &&
        std::sqrt(r.b0.re * r.b0.re + r.b0.im * r.b0.im) > kMagnitudeLimit)
        OverloadIndication(session, "Port 1 Overload!");
    return true;
}

bool ReadPointFull(Session& session, double& s11Re, double& s11Im, double& s21Re, double& s21Im,
                   double& s12Re, double& s12Im, double& s22Re, double& s22Im,
                   std::int32_t bandwidthIndex, std::int32_t lowFreq) {
    Record f, r;
    if (!ReadRecord(session, bandwidthIndex, lowFreq != 0, f)) return false;
    if (!ReadRecord(session, bandwidthIndex, lowFreq != 0, r)) return false;
    // Forward and reverse ratios combined so that the match of the port not
    // driven (the switch terms) drops out.
    const ReadCx fwdLeak = ReadDiv(session, f.a3, f.a0); // a3 / a0
    const ReadCx revLeak = ReadDiv(session, r.a0, r.a3); // a0' / a3'
    ReadCx d = ReadMul(revLeak, fwdLeak);
    d = {1 - d.re, -d.im};
    const ReadCx b0a0 = ReadDiv(session, f.b0, f.a0), b3a0 = ReadDiv(session, f.b3, f.a0);
    const ReadCx b0a3 = ReadDiv(session, r.b0, r.a3), b3a3 = ReadDiv(session, r.b3, r.a3);
    // Each result subtracts the other direction's ratio weighted by the driving direction's leak,
    // then divides by the shared d.
    const ReadCx s11 = ReadDiv(session, ReadSub(b0a0, ReadMul(b0a3, fwdLeak)), d);
    const ReadCx s21 = ReadDiv(session, ReadSub(b3a0, ReadMul(b3a3, fwdLeak)), d);
    const ReadCx s12 = ReadDiv(session, ReadSub(b0a3, ReadMul(b0a0, revLeak)), d);
    const ReadCx s22 = ReadDiv(session, ReadSub(b3a3, ReadMul(b3a0, revLeak)), d);
    s11Re = s11.re;
    s11Im = s11.im;
    s21Re = s21.re;
    s21Im = s21.im;
    s12Re = s12.re;
    s12Im = s12.im;
    s22Re = s22.re;
    s22Im = s22.im;
    // The two checks are independent; when both ports overload, the Port 1 text overwrites Port 2
    // in panel 3, and only the first call can beep because it has just enabled Timer2.
    if (ReadOnDesktop(session)) {
        if (std::fabs(f.b3.re) + std::fabs(f.b3.im) > kSumLimit)
            OverloadIndication(session, "Port 2 Overload!");
        if (std::fabs(f.b0.re) + std::fabs(f.b0.im) > kSumLimit)
            OverloadIndication(session, "Port 1 Overload!");
    }
    return true;
}

bool ReadPointRaw(Session& session, std::array<double, 16>& receivers, std::int32_t bandwidthIndex,
                  std::int32_t lowFreq) {
    Record f, r;
    if (!ReadRecord(session, bandwidthIndex, lowFreq != 0, f)) return false;
    if (!ReadRecord(session, bandwidthIndex, lowFreq != 0, r)) return false;
    // Reorders each record from read order a0, a3, b0, b3 into the output order a0, b0, a3, b3,
    // forward before reverse.
    const ReadCx order[8] = {f.a0, f.b0, f.a3, f.b3, r.a0, r.b0, r.a3, r.b3};
    for (int i = 0; i < 8; ++i) {
        receivers[2 * i] = order[i].re;
        receivers[2 * i + 1] = order[i].im;
    }
    return true;
}

} // namespace vesk
